// The option query the module makes of its host, answered from the
// converter converting on the calling thread: the query carries no context,
// and two converters on two threads must not see each other's buffer size.
// The memory handles are those of host/common/memory_handles.cpp.
#include <cstring>

#include "converter.h"

namespace vs_host_library {

namespace {
thread_local const vs_pcl_converter *tConverting = nullptr;
}  // namespace

const vs_pcl_converter *CurrentConverter() { return tConverting; }

ConvertingWith::ConvertingWith(const vs_pcl_converter *converter) : previous_(tConverting) {
    tConverting = converter;
}

ConvertingWith::~ConvertingWith() { tConverting = previous_; }

}  // namespace vs_host_library

extern "C" {

int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    const vs_pcl_converter *converter = vs_host_library::CurrentConverter();
    const uint32_t kib = converter != nullptr ? converter->bufferKib : 0;
    if (option != VW_OPTION_BUFFER_KIB || converter == nullptr || *size < sizeof kib) return 1;
    std::memcpy(value, &kib, sizeof kib);
    return 0;
}

}  // extern "C"
