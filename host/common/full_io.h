// Reads and writes that finish: retried after a signal, and, for writes,
// after a short count.  The host library and pcl2txt both read files at an
// offset and write text in full.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace vs_host {

// Writes all n bytes to fd; 0, or the errno (EIO for a write of nothing).
inline int WriteAll(int fd, const char *data, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return done < 0 ? errno : EIO;
        data += done;
        n -= static_cast<size_t>(done);
    }
    return 0;
}

// pread: the count, 0 at the end, or -1 with errno.
inline ssize_t ReadAt(int fd, void *buffer, size_t size, uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace vs_host
