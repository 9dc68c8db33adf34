// Loading a library and its calls.
#include "loaded_library.h"

#include <dlfcn.h>

#include <cstring>

namespace pcl2txt {

bool LoadCalls(const char *soname, const LoadedCall *calls, size_t count, std::string *failure) {
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *failure = dlerror();
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        void *address = dlsym(handle, calls[i].name);
        if (address == nullptr) {
            *failure = std::string(soname) + " has no " + calls[i].name;
            return false;
        }
        std::memcpy(calls[i].to, &address, sizeof address);  // a function's, as POSIX has it
    }
    return true;
}

}  // namespace pcl2txt
