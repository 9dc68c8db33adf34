/* The smallest complete host of libvs_pcl: loads the module, supplies the
 * host functions and a file, and prints one letter's text.
 *
 *   cc $(pkg-config --cflags vs_pcl) minimal_host.c -o minimal_host \
 *      $(pkg-config --libs vs_pcl)
 *   ./minimal_host "$(pkg-config --variable=module vs_pcl)" letter.pcl
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <vs_pcl/vs_pcl.h>

/* Host functions the module imports: handles are plain heap blocks here,
 * and there is no option store, so the module takes its default buffer. */
VwMemHandle SYSNativeAlloc(uint32_t size) { return (VwMemHandle)malloc(size); }
void *SYSNativeLock(VwMemHandle handle) { return (void *)handle; }
int32_t SYSNativeUnlock(VwMemHandle handle) {
    (void)handle;
    return 0;
}
int32_t SYSNativeFree(VwMemHandle handle) {
    free((void *)handle);
    return 0;
}
int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    (void)option;
    (void)value;
    (void)size;
    return 1;
}

/* A VwHostFile over a FILE*: the operations table comes first. */
typedef struct {
    VwHostFile ops;
    FILE *fp;
} StdioFile;
static FILE *Fp(VwHostFile *f) { return ((StdioFile *)f)->fp; }
static int32_t Read(VwHostFile *f, void *buf, uint32_t size, uint32_t *count) {
    *count = (uint32_t)fread(buf, 1, size, Fp(f));
    return ferror(Fp(f)) ? 1 : 0;
}
static int32_t Seek(VwHostFile *f, int32_t origin, uint32_t offset) {
    return fseek(Fp(f), (long)offset, origin == VW_SEEK_END ? SEEK_END : SEEK_SET) ? 1 : 0;
}
static int32_t Tell(VwHostFile *f, uint32_t *position) {
    long at = ftell(Fp(f));
    *position = (uint32_t)at;
    return at < 0 ? 1 : 0;
}
static int32_t Query(VwHostFile *f, int32_t code, uintptr_t arg) {
    (void)f;
    (void)code;
    (void)arg;
    return 1; /* no 64-bit seek: use seek and tell */
}

/* So routines: the module sends a space before every line end. */
static int pendingSpaces;
static void PutChar(int32_t ch, uintptr_t u1, uintptr_t u2) {
    (void)u1;
    (void)u2;
    if (ch == ' ') {
        ++pendingSpaces;
        return;
    }
    for (; pendingSpaces > 0; --pendingSpaces) putchar(' ');
    putchar(ch); /* bytes 128-255 go out as they stand */
}
static int32_t Break(int32_t kind, int32_t arg, uintptr_t u1, uintptr_t u2) {
    (void)arg;
    (void)u1;
    (void)u2;
    pendingSpaces = 0;
    if (kind == 1) putchar('\n');
    return 0; /* go on */
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODULE LETTER\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    void (*getRtns)(VwRtn *, uint16_t);
    *(void **)&getRtns = dlsym(module, "VwGetRtns");
    if (!getRtns) {
        fprintf(stderr, "%s: not a filter module\n", argv[1]);
        return 3;
    }
    VwRtn rtn[VW_RTN_COUNT];
    getRtns(rtn, VW_INTERFACE_VERSION);

    StdioFile file = {{0, Read, 0, Seek, Tell, Query, 0, 0, 0}, fopen(argv[2], "rb")};
    if (!file.fp) {
        perror(argv[2]);
        return 2;
    }
    /* VwLocalUp writes into the Proc, so it must exist first; a null
     * stream means the module could not allocate its buffer. */
    VwProc *proc = ((VwProc * (*)(void)) rtn[VW_RTN_ALLOC_PROC])();
    if (!proc) {
        fprintf(stderr, "out of memory\n");
        return 2;
    }
    VwStream *stream = NULL;
    ((void (*)(VwHostFile *, VwStream **, VwProc *))rtn[VW_RTN_LOCAL_UP])(&file.ops, &stream, proc);
    if (!stream) {
        fprintf(stderr, "out of memory\n");
        return 2;
    }
    void (*setSoRtn)(int16_t, VwSoRtn, VwProc *) =
        (void (*)(int16_t, VwSoRtn, VwProc *))rtn[VW_RTN_SET_SO_RTN];
    setSoRtn(VW_SO_CHAR, (VwSoRtn)PutChar, proc);
    setSoRtn(VW_SO_BREAK, (VwSoRtn)Break, proc);

    char info[VW_FILEINFO_MIN_SIZE];
    int32_t (*open)(VwStream *, int32_t, void *, void *, VwProc *) =
        (int32_t(*)(VwStream *, int32_t, void *, void *, VwProc *))rtn[VW_RTN_STREAM_OPEN];
    int status = 0;
    if (open(stream, 0, NULL, info, proc) == VW_OPEN_LETTER) {
        ((int32_t(*)(VwStream *, VwProc *))rtn[VW_RTN_STREAM_SECTION])(stream, proc);
        ((int32_t(*)(VwStream *, VwProc *))rtn[VW_RTN_STREAM_READ])(stream, proc);
    } else {
        fprintf(stderr, "%s: not a letter\n", argv[2]);
        status = 1;
    }
    VwHostFile *back;
    ((void (*)(VwStream *, VwHostFile **))rtn[VW_RTN_LOCAL_DOWN])(stream, &back);
    ((void (*)(VwProc *))rtn[VW_RTN_FREE_PROC])(proc);
    fclose(file.fp);
    dlclose(module);
    return status;
}
