// Output buffering.
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pcl2txt {

// Gathers text in one fixed block that Drain empties, to the descriptor or into memory; Write
// reports no failure itself, Flush and failed() do. With 65530 bytes held, writing 10 copies 6,
// drains, then copies 4.
void Output::Write(const char *data, size_t n) {
    while (n > 0) {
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
    if (fd_ < 0) {
        kept_.append(block_, used_);
    } else if (!failed_) {
        size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(fd_, block_ + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                error_ = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    // Reset even after a failure, so Write's loop still ends and later text is dropped.
    used_ = 0;
}

bool Output::Flush() {
    Drain();
    return !failed_;
}

std::string Output::TakeText() {
    Drain();
    std::string text;
    text.swap(kept_);
    return text;
}

}  // namespace pcl2txt
