/* library.h - the calls of libvs_pcl_host the binding makes, each through a
 * pointer that vspcl_load fills from the library opened at run time.
 *
 * cgo's link lines are fixed when the package is built, and the library's
 * folder is named only when the program runs ($VS_PCL_LIBDIR), so the
 * binding links nothing of it: every row below becomes a pointer of the
 * call's own type, looked up by its name, and a function vspcl_NAME with
 * the same parameters that calls through it. */
#ifndef VSPCL_LIBRARY_H
#define VSPCL_LIBRARY_H

#include <stdint.h>

#include "vs_pcl/vs_pcl_host.h"

/* One row a call: ANSWERS(result type, name after vs_pcl_, parameters,
 * arguments) for a call that answers something, NOTHING(name, parameters,
 * arguments) for one that answers nothing. */
#define VSPCL_CALLS(ANSWERS, NOTHING)                                                           \
    ANSWERS(int, open, (const char *module_path, vs_pcl_converter **converter),                 \
            (module_path, converter))                                                           \
    NOTHING(close, (vs_pcl_converter * converter), (converter))                                 \
    ANSWERS(const char *, message, (const vs_pcl_converter *converter), (converter))            \
    ANSWERS(int, errno, (const vs_pcl_converter *converter), (converter))                       \
    ANSWERS(int, extended_result, (const vs_pcl_converter *converter), (converter))             \
    ANSWERS(int, set_encoding, (vs_pcl_converter * converter, const char *name),                \
            (converter, name))                                                                  \
    ANSWERS(int, set_strict_header, (vs_pcl_converter * converter, int strict),                 \
            (converter, strict))                                                                \
    ANSWERS(int, set_jobs, (vs_pcl_converter * converter, unsigned jobs), (converter, jobs))    \
    ANSWERS(int, convert,                                                                       \
            (vs_pcl_converter * converter, const vs_pcl_source *source, vs_pcl_write_fn write,  \
             void *context),                                                                    \
            (converter, source, write, context))                                                \
    ANSWERS(                                                                                    \
        int, convert_to_buffer,                                                                 \
        (vs_pcl_converter * converter, const vs_pcl_source *source, char **text, size_t *size), \
        (converter, source, text, size))                                                        \
    NOTHING(free, (void *text), (text))                                                         \
    ANSWERS(int, convert_to_path,                                                               \
            (vs_pcl_converter * converter, const vs_pcl_source *source, const char *path),      \
            (converter, source, path))                                                          \
    ANSWERS(int, detect, (vs_pcl_converter * converter, const vs_pcl_source *source),           \
            (converter, source))                                                                \
    ANSWERS(const char *, module_format_name, (const vs_pcl_converter *converter), (converter))

#define VSPCL_DECLARE(type, name, params, args) type vspcl_##name params;
#define VSPCL_DECLARE_NOTHING(name, params, args) void vspcl_##name params;
VSPCL_CALLS(VSPCL_DECLARE, VSPCL_DECLARE_NOTHING)
#undef VSPCL_DECLARE
#undef VSPCL_DECLARE_NOTHING

/* Opens the library at `path` (a bare name: the loader's search) and looks
 * up every call; null on success, else why not.  Called once. */
const char *vspcl_load(const char *path);

/* The vs_pcl_write_fn a Go sink receives the text through: `context`
 * points to the sink's cgo.Handle. */
int vspcl_write_to_sink(void *context, const char *data, size_t size);

#endif /* VSPCL_LIBRARY_H */
