// The five host functions the module imports, in the page: a handle is the
// block's address, and the one option the module asks, its read buffer,
// has the size pcl2txt reads with by default.
#include <cstdlib>
#include <cstring>

#include "vs_pcl/vs_pcl.h"

namespace {
constexpr uint32_t kBufferKib = 64;
}  // namespace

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
    if (option != VW_OPTION_BUFFER_KIB || *size < sizeof kBufferKib) return 1;
    std::memcpy(value, &kBufferKib, sizeof kBufferKib);
    return 0;
}

}  // extern "C"
