// Output buffering.
#include "output.h"

#include <cstring>

namespace vs_host_library {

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
    // After a failure the rest is dropped: the first error is the one told.
    if (error_ == 0 && used_ != 0) error_ = sink_.Put(block_, used_);
    used_ = 0;
}

bool Output::Flush() {
    Drain();
    return error_ == 0;
}

}  // namespace vs_host_library
