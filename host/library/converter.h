// The converter behind the opaque handle, and the converter converting on
// the calling thread, which the host functions answer option 112 from.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "code_page.h"
#include "module_loader.h"
#include "temporary.h"
#include "vs_pcl/vs_pcl_host.h"

struct vs_pcl_converter {
    vs_host::ModuleApi api;  // handle null when the open failed
    void *self = nullptr;    // this library, made global for the module's imports
    vs_host_library::Encoding encoding = vs_host_library::Encoding::Cp437;
    bool strictHeader = true;
    uint32_t bufferKib = VS_PCL_DEFAULT_BUFFER_KIB;
    unsigned jobs = 1;  // threads of a text conversion; 0: one per CPU
    vs_host_library::NameHooks hooks;
    std::string version;
    uint64_t bodyOffset = 0;  // of the last document recognised as a letter
    std::string message;
    int extended = VS_PCL_OK;  // the last call's extended result
    int error = 0;             // errno of the last VS_PCL_IO_ERROR
    // vs_pcl_interrupt's request, cleared as each call starts; lock-free,
    // so that a signal handler may set it.
    std::atomic<bool> interrupted{false};
};

namespace vs_host_library {

// The converter whose document the module is reading on this thread, or
// null.  Set for the length of one document; the previous one comes back
// after, so that a write callback may convert with another converter.
const vs_pcl_converter *CurrentConverter();

class ConvertingWith {
public:
    explicit ConvertingWith(const vs_pcl_converter *converter);
    ~ConvertingWith();
    ConvertingWith(const ConvertingWith &) = delete;
    ConvertingWith &operator=(const ConvertingWith &) = delete;

private:
    const vs_pcl_converter *previous_;
};

}  // namespace vs_host_library
