// The callback and buffer sinks, and the destination before them; the
// descriptor sink is each system's (sinks_posix.cpp, sinks_windows.cpp).
#include "sinks.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vs_host_library {

int CallbackSink::Put(const char *data, size_t n) {
    return write_(context_, data, n) == 0 ? 0 : ECANCELED;
}

BufferSink::~BufferSink() { std::free(data_); }

int BufferSink::Reserve(size_t more) {
    if (capacity_ - size_ >= more) return 0;
    // Doubling starts at 64 KiB: an empty sink asked for 100,000 bytes gets 131,072.
    size_t capacity = capacity_ != 0 ? capacity_ : 64 * 1024;
    while (capacity - size_ < more) {
        if (capacity > SIZE_MAX / 2) return ENOMEM;
        capacity *= 2;
    }
    // A failed realloc leaves the old block allocated, so data_ keeps it until the new one is
    // certain.
    char *grown = static_cast<char *>(std::realloc(data_, capacity));
    if (grown == nullptr) return ENOMEM;
    data_ = grown;
    capacity_ = capacity;
    return 0;
}

// On failure the text stays as it was; PieceRun::Put counts on this when it emits the held text
// and then the same data.
int BufferSink::Put(const char *data, size_t n) {
    // Room for the NUL is kept, so that Take never has to grow the block.
    if (n == SIZE_MAX) return ENOMEM;
    if (const int error = Reserve(n + 1)) return error;
    std::memcpy(data_ + size_, data, n);
    size_ += n;
    return 0;
}

void BufferSink::Free() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

int BufferSink::Take(char **text, size_t *size) {
    // Allocates only if nothing was ever put, so an empty text is still a block holding a NUL.
    if (const int error = Reserve(1)) return error;
    data_[size_] = '\0';
    *text = data_;
    *size = size_;
    // The caller owns the block now; forgetting it keeps the destructor from freeing it too.
    data_ = nullptr;
    size_ = capacity_ = 0;
    return 0;
}

int Destination::Put(const char *data, size_t n) {
    if (failure_ != WriteFailure::None) return error_;
    if (interrupted_.load(std::memory_order_relaxed)) {
        failure_ = WriteFailure::Interrupted;
        // Stored as the first error, so later writes fail even if the flag is cleared.
        return error_ = ECANCELED;
    }
    error_ = sink_.Put(data, n);
    if (error_ != 0)
        failure_ = kind_ == Kind::Callback ? WriteFailure::Callback
                   : kind_ == Kind::Buffer ? WriteFailure::NoMemory
                                           : WriteFailure::Error;
    return error_;
}

}  // namespace vs_host_library
