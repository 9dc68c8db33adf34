// The converter behind the opaque handle, and the converter converting on
// the calling thread, which the host functions answer option 112 from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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
    // The module's read buffer in KiB; 0 until the caller chooses one, when
    // a document gets kDefaultBufferKib or, where smaller, its own size.
    uint32_t bufferKib = 0;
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
    // The output block of a document converted on the calling thread, made
    // at the first and kept for the next: one of 64 KiB made and freed for
    // each small letter cost more than its text.
    std::unique_ptr<char[]> textBlock;
};

namespace vs_host_library {

inline constexpr uint32_t kDefaultBufferKib = VS_PCL_DEFAULT_BUFFER_KIB;
// A document's size where it is not known in advance.
inline constexpr uint64_t kUnknownBytes = UINT64_MAX;

// The converter whose document the module is reading on this thread, or
// null.  Set for the length of one document; the previous one comes back
// after, so that a write callback may convert with another converter.
const vs_pcl_converter *CurrentConverter();

// The read buffer, in KiB, that option 112 answers on this thread: the
// converter's choice, else the default, or the document's size rounded up
// to a KiB where that is smaller, so that the module clears and reads no
// more than the document holds.
uint32_t CurrentBufferKib();

class ConvertingWith {
public:
    ConvertingWith(const vs_pcl_converter *converter, uint64_t documentBytes);
    ~ConvertingWith();
    ConvertingWith(const ConvertingWith &) = delete;
    ConvertingWith &operator=(const ConvertingWith &) = delete;

private:
    const vs_pcl_converter *previous_;
    uint64_t previousBytes_;
};

}  // namespace vs_host_library
