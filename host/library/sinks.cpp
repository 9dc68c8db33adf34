// The callback and buffer sinks.
#include "sinks.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vs_host_library {

// Any nonzero answer of the callback becomes ECANCELED, and `stopped_` records that the callback
// caused it.
int CallbackSink::Put(const char *data, size_t n) {
    if (write_(context_, data, n) == 0) return 0;
    stopped_ = true;
    return ECANCELED;
}

BufferSink::~BufferSink() { std::free(data_); }

// Doubles the capacity from 64 KiB until `more` bytes fit: 60 KiB held and 100 KiB more gives 256
// KiB. On failure the contents stay intact.
int BufferSink::Reserve(size_t more) {
    if (capacity_ - size_ >= more) return 0;
    size_t capacity = capacity_ != 0 ? capacity_ : 64 * 1024;
    while (capacity - size_ < more) {
        if (capacity > SIZE_MAX / 2) return ENOMEM;
        capacity *= 2;
    }
    // Growing may move the block, so pointers from an earlier Extend no longer hold.
    char *grown = static_cast<char *>(std::realloc(data_, capacity));
    if (grown == nullptr) return ENOMEM;
    data_ = grown;
    capacity_ = capacity;
    return 0;
}

int BufferSink::Put(const char *data, size_t n) {
    if (const int error = Reserve(n)) return error;
    std::memcpy(data_ + size_, data, n);
    size_ += n;
    return 0;
}

char *BufferSink::Extend(size_t n) {
    // The extra byte leaves room for Take's terminator; SIZE_MAX would wrap to 0.
    if (n == SIZE_MAX || Reserve(n + 1) != 0) return nullptr;
    char *at = data_ + size_;
    size_ += n;
    return at;
}

void BufferSink::CopyTo(char *to) const {
    if (size_ != 0) std::memcpy(to, data_, size_);
}

void BufferSink::Free() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// The caller now owns the block and releases it with free. Even an empty buffer yields an
// allocated "", and `*size` leaves out the terminator.
int BufferSink::Take(char **text, size_t *size) {
    if (const int error = Reserve(1)) return error;
    data_[size_] = '\0';
    *text = data_;
    *size = size_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return 0;
}

}  // namespace vs_host_library
