// Reads and writes that finish: retried after a signal, and, for writes,
// after a short count.  The host library and pcl2txt both read files at an
// offset and write text in full.  One implementation per system
// (full_io_posix.cpp, full_io_windows.cpp).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "byte_sink.h"

namespace vs_host {

// Writes all n bytes to fd; 0, or the errno (EIO for a write of nothing).
int WriteAll(int fd, const char *data, size_t n);

// Reads at an offset, leaving the descriptor's own offset where it stood:
// the count, 0 at the end, or -1 with errno.
ssize_t ReadAt(int fd, void *buffer, size_t size, uint64_t offset);

// Text written in full to a descriptor.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    int Put(const char *data, size_t n) override { return WriteAll(fd_, data, n); }

private:
    int fd_;
};

}  // namespace vs_host
