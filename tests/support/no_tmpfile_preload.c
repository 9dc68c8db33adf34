/* Preloaded into pcl2txt by the CLI tests: a file system without unnamed
 * temporary files (FUSE, NFS and SMB mounts), where open with O_TMPFILE
 * fails with EOPNOTSUPP, so that the named fallbacks run. */
#define _GNU_SOURCE
/* open and open64 are both defined here, so neither may stand for the other. */
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*OpenFn)(const char *, int, ...);
typedef int (*OpenAtFn)(int, const char *, int, ...);

static int Refused(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE) return 0;
    errno = EOPNOTSUPP;
    return 1;
}

/* The mode argument is there only when the flags create a file. */
static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

#define FORWARD_OPEN(name)                                        \
    int name(const char *path, int flags, ...) {                  \
        va_list args;                                             \
        va_start(args, flags);                                    \
        const mode_t mode = ModeOf(flags, args);                  \
        va_end(args);                                             \
        if (Refused(flags)) return -1;                            \
        static OpenFn next;                                       \
        if (next == 0) *(void **)&next = dlsym(RTLD_NEXT, #name); \
        return next(path, flags, mode);                           \
    }
#define FORWARD_OPENAT(name)                                      \
    int name(int dir, const char *path, int flags, ...) {         \
        va_list args;                                             \
        va_start(args, flags);                                    \
        const mode_t mode = ModeOf(flags, args);                  \
        va_end(args);                                             \
        if (Refused(flags)) return -1;                            \
        static OpenAtFn next;                                     \
        if (next == 0) *(void **)&next = dlsym(RTLD_NEXT, #name); \
        return next(dir, path, flags, mode);                      \
    }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
