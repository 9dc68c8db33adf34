// The memory handles the module asks its host for, as all our hosts give
// them: a handle is the block's address, so locking costs nothing.
#include <cstdlib>

#include "vs_pcl/vs_pcl.h"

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

}  // extern "C"
