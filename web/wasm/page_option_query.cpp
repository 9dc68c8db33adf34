// The option query of the page's host: the one option the module asks, its
// read buffer, has the size the host library's converters start with.  The memory
// handles are host/common/memory_handles.cpp's.
#include <cstring>

#include "vs_pcl/vs_pcl_host.h"

namespace {
constexpr uint32_t kBufferKib = VS_PCL_DEFAULT_BUFFER_KIB;
}  // namespace

extern "C" {

int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    if (option != VW_OPTION_BUFFER_KIB || *size < sizeof kBufferKib) return 1;
    std::memcpy(value, &kBufferKib, sizeof kBufferKib);
    return 0;
}

}  // extern "C"
