/* vs_pcl_host.dll for the tests on Windows: it hands each call of the five
 * host functions to the program that loaded it.  A test program defines
 * them with its fault plans and records (test_host.cpp) and exports them,
 * as on Linux; the module imports them from a DLL of this name, and this
 * one, beside the test programs, keeps their state in the program alone. */
#include <windows.h>

#include "vs_pcl/vs_pcl.h"

/* The program's own five, with the header's types. */
static struct {
    __typeof__(&SYSNativeAlloc) alloc;
    __typeof__(&SYSNativeLock) lock;
    __typeof__(&SYSNativeUnlock) unlock;
    __typeof__(&SYSNativeFree) free;
    __typeof__(&UTGetGlobalOption) option;
} program;

typedef void (*Function)(void);

static Function ProgramFunction(const char *name) {
    return (Function)GetProcAddress(GetModuleHandleW(NULL), name);
}

/* A program that does not export all five cannot host the module: the
 * load fails then, rather than a call later. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    program.alloc = (__typeof__(program.alloc))ProgramFunction("SYSNativeAlloc");
    program.lock = (__typeof__(program.lock))ProgramFunction("SYSNativeLock");
    program.unlock = (__typeof__(program.unlock))ProgramFunction("SYSNativeUnlock");
    program.free = (__typeof__(program.free))ProgramFunction("SYSNativeFree");
    program.option = (__typeof__(program.option))ProgramFunction("UTGetGlobalOption");
    return program.alloc && program.lock && program.unlock && program.free && program.option;
}

VwMemHandle SYSNativeAlloc(uint32_t size) { return program.alloc(size); }
void *SYSNativeLock(VwMemHandle handle) { return program.lock(handle); }
int32_t SYSNativeUnlock(VwMemHandle handle) { return program.unlock(handle); }
int32_t SYSNativeFree(VwMemHandle handle) { return program.free(handle); }
int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    return program.option(option, value, size);
}
