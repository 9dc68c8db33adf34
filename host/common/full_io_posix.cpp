// Full reads and writes on POSIX: write and pread.
#include <unistd.h>

#include <cerrno>

#include "full_io.h"

namespace vs_host {

// WriteAll steps past each short count until nothing is left, so a failure may come after part of
// the text went out; ReadAt repeats only interrupted calls and may answer fewer bytes than asked.
int WriteAll(int fd, const char *data, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return done < 0 ? errno : EIO;
        data += done;
        n -= static_cast<size_t>(done);
    }
    return 0;
}

ssize_t ReadAt(int fd, void *buffer, size_t size, uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace vs_host
