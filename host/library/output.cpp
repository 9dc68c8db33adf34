// Output buffering.
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vs_host_library {

// Text gathers in a fixed block that goes to the sink whenever it fills; the destructor sends
// nothing, so Flush must come last.
int WriteAll(int fd, const char *data, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so EIO ends the loop.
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

void Output::Write(const char *data, size_t n) {
    while (n > 0) {
        // With 65000 bytes held and 1000 new, 536 fill the block and 464 start the next.
        const size_t room = kBlock - used_;
        const size_t part = n < room ? n : room;
        std::memcpy(block_ + used_, data, part);
        used_ += part;
        data += part;
        n -= part;
        if (used_ == kBlock) Drain();
    }
}

void Output::Drain() {
    // After a failure the rest is dropped: the first error is the one told.
    if (error_ == 0 && used_ != 0) error_ = sink_.Put(block_, used_);
    // Emptied even after a failure, or Write would find no room and loop for ever.
    used_ = 0;
}

bool Output::Flush() {
    Drain();
    return error_ == 0;
}

}  // namespace vs_host_library
