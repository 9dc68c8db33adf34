// The five host functions the module imports, as the shipped host defines
// them: a handle is the block's address, and the option query answers from
// the option store.
#include <cstdlib>
#include <cstring>

#include "option_store.h"

extern "C" {

VwMemHandle SYSNativeAlloc(uint32_t size) {
    return reinterpret_cast<VwMemHandle>(std::malloc(size != 0 ? size : 1));
}

void *SYSNativeLock(VwMemHandle handle) { return reinterpret_cast<void *>(handle); }

int32_t SYSNativeUnlock(VwMemHandle) { return 0; }

int32_t SYSNativeFree(VwMemHandle handle) {
    std::free(reinterpret_cast<void *>(handle));
    return 0;
}

int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    uint32_t found = 0;
    if (*size < sizeof found || !vs_host::FindGlobalOption(option, &found)) return 1;
    std::memcpy(value, &found, sizeof found);
    return 0;
}

}  // extern "C"
