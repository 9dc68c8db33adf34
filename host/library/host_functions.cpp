// The five host functions the module imports.  A handle is the block's
// address; the option query answers from the converter converting on the
// calling thread, since the module's query carries no context and two
// converters on two threads must not see each other's buffer size.
#include <cstdlib>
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
    const vs_pcl_converter *converter = vs_host_library::CurrentConverter();
    const uint32_t kib = converter != nullptr ? converter->bufferKib : 0;
    if (option != VW_OPTION_BUFFER_KIB || converter == nullptr || *size < sizeof kib) return 1;
    std::memcpy(value, &kib, sizeof kib);
    return 0;
}

}  // extern "C"
