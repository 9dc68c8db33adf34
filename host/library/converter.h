// The converter behind the opaque handle, and the converter converting on
// the calling thread, which the host functions answer option 112 from.
#pragma once

#include <cstdint>
#include <string>

#include "code_page.h"
#include "module_loader.h"
#include "vs_pcl/vs_pcl_host.h"

struct vs_pcl_converter {
    vs_host::ModuleApi api;  // handle null when the open failed
    void *self = nullptr;    // this library, made global for the module's imports
    vs_host_library::Encoding encoding = vs_host_library::Encoding::Cp437;
    bool strictHeader = true;
    uint32_t bufferKib = 64;
    unsigned jobs = 1;  // threads of vs_pcl_convert_to_buffer; 0: one per CPU
    std::string version;
    uint64_t bodyOffset = 0;  // of the last document recognised as a letter
    std::string message;
    int error = 0;  // errno of the last VS_PCL_IO_ERROR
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
