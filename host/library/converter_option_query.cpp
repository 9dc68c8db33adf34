// The option query the module makes of its host, answered from the
// converter converting on the calling thread: the query carries no context,
// and two converters on two threads must not see each other's buffer size.
// The memory handles are those of host/common/memory_handles.cpp.
#include <cstring>

#include "converter.h"

namespace vs_host_library {

namespace {
thread_local const vs_pcl_converter *tConverting = nullptr;
thread_local uint64_t tDocumentBytes = kUnknownBytes;
}  // namespace

const vs_pcl_converter *CurrentConverter() { return tConverting; }

uint32_t CurrentBufferKib() {
    if (tConverting == nullptr) return 0;
    if (tConverting->bufferKib != 0) return tConverting->bufferKib;
    const uint64_t kib = tDocumentBytes / 1024 + (tDocumentBytes % 1024 != 0);
    // An empty document still gets a buffer: the module reads into it once.
    return kib >= kDefaultBufferKib ? kDefaultBufferKib : kib == 0 ? 1 : static_cast<uint32_t>(kib);
}

ConvertingWith::ConvertingWith(const vs_pcl_converter *converter, uint64_t documentBytes)
    : previous_(tConverting), previousBytes_(tDocumentBytes) {
    tConverting = converter;
    tDocumentBytes = documentBytes;
}

ConvertingWith::~ConvertingWith() {
    tConverting = previous_;
    tDocumentBytes = previousBytes_;
}

}  // namespace vs_host_library

extern "C" {

int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    const uint32_t kib = vs_host_library::CurrentBufferKib();
    if (option != VW_OPTION_BUFFER_KIB || kib == 0 || *size < sizeof kib) return 1;
    std::memcpy(value, &kib, sizeof kib);
    return 0;
}

}  // extern "C"
