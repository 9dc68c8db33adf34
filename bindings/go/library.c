/* library.c - libvs_pcl_host opened with dlopen, and the calls through it
 * (the rows of library.h). */
#include "library.h"

#include <dlfcn.h>
#include <stdio.h>

#include "_cgo_export.h"

#define VSPCL_POINTER(type, name, params, args) static __typeof__(vs_pcl_##name) *call_##name;
#define VSPCL_POINTER_NOTHING(name, params, args) VSPCL_POINTER(void, name, params, args)
VSPCL_CALLS(VSPCL_POINTER, VSPCL_POINTER_NOTHING)
#undef VSPCL_POINTER
#undef VSPCL_POINTER_NOTHING

#define VSPCL_CALL(type, name, params, args) \
    type vspcl_##name params { return call_##name args; }
#define VSPCL_CALL_NOTHING(name, params, args) \
    void vspcl_##name params { call_##name args; }
VSPCL_CALLS(VSPCL_CALL, VSPCL_CALL_NOTHING)
#undef VSPCL_CALL
#undef VSPCL_CALL_NOTHING

const char *vspcl_load(const char *path) {
    /* Called once (the Go side sees to it), so one buffer holds the reason. */
    static char reason[1024];
    /* RTLD_LOCAL: the library makes its own symbols global for the module
     * it loads, and nothing of it need reach the program. */
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        snprintf(reason, sizeof reason, "%s", dlerror());
        return reason;
    }
    struct {
        const char *name;
        void **pointer;
    } const calls[] = {
#define VSPCL_ROW(type, name, params, args) {"vs_pcl_" #name, (void **)&call_##name},
#define VSPCL_ROW_NOTHING(name, params, args) VSPCL_ROW(void, name, params, args)
        VSPCL_CALLS(VSPCL_ROW, VSPCL_ROW_NOTHING)
#undef VSPCL_ROW
#undef VSPCL_ROW_NOTHING
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        *calls[i].pointer = dlsym(library, calls[i].name);
        if (!*calls[i].pointer) {
            /* A library older than this binding: say which call it lacks. */
            snprintf(reason, sizeof reason, "%s has no %s", path, calls[i].name);
            dlclose(library);
            return reason;
        }
    }
    return NULL;
}

int vspcl_write_to_sink(void *context, const char *data, size_t size) {
    return vspclSinkWrite(*(uintptr_t *)context, (char *)data, size);
}
