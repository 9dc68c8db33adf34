// A caller's source, open as the module's file: a path, a descriptor, bytes
// in memory or the caller's own file operations.
#pragma once

#include <cstddef>

#include "host_files.h"
#include "vs_pcl/vs_pcl_host.h"

namespace vs_host_library {

class OpenSource {
public:
    OpenSource() = default;
    ~OpenSource();
    OpenSource(const OpenSource &) = delete;
    OpenSource &operator=(const OpenSource &) = delete;

    // 0, or the errno that kept the source from opening.
    int Open(const vs_pcl_source &source);
    VwHostFile *file() { return file_; }
    // Up to n bytes from the start of the document; how many there were.
    size_t Head(unsigned char *bytes, size_t n);
    // The descriptor file the document is read from (a path's, a
    // descriptor's or the spool of one that cannot seek), else null.
    const vs_host::FdFile *fdFile() const { return file_ == &fd_.ops ? &fd_ : nullptr; }
    // The errno of the first failed read of the module, else 0.
    int readError() const { return file_ == &fd_.ops ? fd_.error : 0; }

private:
    int OpenFd(int fd);
    int Spool(int fd);

    int owned_ = -1;  // a descriptor this source opened and closes
    vs_host::FdFile fd_{};
    vs_host::MemoryFile memory_{};
    VwHostFile *file_ = nullptr;
};

}  // namespace vs_host_library
