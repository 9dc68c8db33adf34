/* Preloaded into pcl2txt by the CLI tests: system calls fail as a hostile
 * system makes them fail, each fault chosen by an environment variable, so
 * that the tool's fallbacks and failure paths run.
 *
 *   VS_PCL_FAULT_NO_TMPFILE=1    open with O_TMPFILE fails with EOPNOTSUPP,
 *                                as on FUSE, NFS and SMB mounts, which have
 *                                no unnamed temporary files;
 *   VS_PCL_FAULT_PREAD_EIO_AT=N  a pread, or a read at the descriptor's
 *                                offset, whose bytes would include offset N
 *                                fails with EIO, as on a bad sector;
 *   VS_PCL_FAULT_LOG=FILE        each fault made appends a line naming it to
 *                                FILE, so that a test can tell the fault
 *                                struck rather than pass without it. */
#define _GNU_SOURCE
/* Both the plain and the 64-bit names are defined here, so neither may
 * stand for the other. */
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*OpenFn)(const char *, int, ...);
typedef int (*OpenAtFn)(int, const char *, int, ...);

/* Points the function pointer `fn` at the next definition of `name`, found
 * on first use; several threads may look it up at once, and all find the
 * same. */
#define FIND_NEXT(fn, name)                                   \
    do {                                                      \
        if (__atomic_load_n(&(fn), __ATOMIC_ACQUIRE) == 0) {  \
            void *found = dlsym(RTLD_NEXT, name);             \
            __typeof__(fn) typed;                             \
            memcpy(&typed, &found, sizeof typed);             \
            __atomic_store_n(&(fn), typed, __ATOMIC_RELEASE); \
        }                                                     \
    } while (0)

/* Tells the log, if there is one, that `fault` struck; errno is kept for
 * the failing call. */
static void Logged(const char *fault) {
    const char *log = getenv("VS_PCL_FAULT_LOG");
    if (log == 0) return;
    static OpenFn libcOpen;
    FIND_NEXT(libcOpen, "open");
    const int saved = errno;
    const int fd = libcOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        /* One write of a whole line: lines from several threads never mix. */
        (void)!write(fd, fault, strlen(fault));
        close(fd);
    }
    errno = saved;
}

static int TmpfileRefused(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE || getenv("VS_PCL_FAULT_NO_TMPFILE") == 0) return 0;
    Logged("no_tmpfile\n");
    errno = EOPNOTSUPP;
    return 1;
}

static int PreadFails(size_t size, off64_t offset) {
    const char *at = getenv("VS_PCL_FAULT_PREAD_EIO_AT");
    if (at == 0 || size == 0 || offset < 0) return 0;
    const uint64_t bad = strtoull(at, 0, 10), from = (uint64_t)offset;
    if (bad < from || bad - from >= size) return 0;
    Logged("pread_eio\n");
    errno = EIO;
    return 1;
}

/* The mode argument is there only when the flags create a file. */
static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

#define FORWARD_OPEN(name)                       \
    int name(const char *path, int flags, ...) { \
        va_list args;                            \
        va_start(args, flags);                   \
        const mode_t mode = ModeOf(flags, args); \
        va_end(args);                            \
        if (TmpfileRefused(flags)) return -1;    \
        static OpenFn next;                      \
        FIND_NEXT(next, #name);                  \
        return next(path, flags, mode);          \
    }
#define FORWARD_OPENAT(name)                              \
    int name(int dir, const char *path, int flags, ...) { \
        va_list args;                                     \
        va_start(args, flags);                            \
        const mode_t mode = ModeOf(flags, args);          \
        va_end(args);                                     \
        if (TmpfileRefused(flags)) return -1;             \
        static OpenAtFn next;                             \
        FIND_NEXT(next, #name);                           \
        return next(dir, path, flags, mode);              \
    }
#define FORWARD_PREAD(name, Offset)                                  \
    ssize_t name(int fd, void *buffer, size_t size, Offset offset) { \
        if (PreadFails(size, offset)) return -1;                     \
        static ssize_t (*next)(int, void *, size_t, Offset);         \
        FIND_NEXT(next, #name);                                      \
        return next(fd, buffer, size, offset);                       \
    }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
FORWARD_PREAD(pread, off_t)
FORWARD_PREAD(pread64, off64_t)

/* Only a descriptor that can seek has an offset for the bad sector. */
ssize_t read(int fd, void *buffer, size_t size) {
    if (getenv("VS_PCL_FAULT_PREAD_EIO_AT") != 0 && PreadFails(size, lseek64(fd, 0, SEEK_CUR)))
        return -1;
    static ssize_t (*next)(int, void *, size_t);
    FIND_NEXT(next, "read");
    return next(fd, buffer, size);
}

/* The seek from the end moves past it: reads from there find nothing. */
#define FORWARD_LSEEK(name, Offset)                                  \
    Offset name(int fd, Offset offset, int whence) {                 \
        static Offset (*next)(int, Offset, int);                     \
        FIND_NEXT(next, #name);                                      \
        const char *beyond = getenv("VS_PCL_FAULT_SEEK_END_BEYOND"); \
        if (whence == SEEK_END && beyond != 0) {                     \
            Logged("seek_end_beyond\n");                             \
            offset += (Offset)strtoll(beyond, 0, 10);                \
        }                                                            \
        return next(fd, offset, whence);                             \
    }

FORWARD_LSEEK(lseek, off_t)
FORWARD_LSEEK(lseek64, off64_t)
