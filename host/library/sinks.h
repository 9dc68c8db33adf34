// Where a document's text goes: the caller's callback or a block that
// grows, beside the descriptor sink of the text path.
#pragma once

#include <cstddef>

#include "output.h"
#include "vs_pcl/vs_pcl_host.h"

namespace vs_host_library {

// A non-zero answer of the callback is a failed write whose "errno" is
// ECANCELED; stopped() tells it from a real one.
class CallbackSink final : public vs_host_library::ByteSink {
public:
    CallbackSink(vs_pcl_write_fn write, void *context) : write_(write), context_(context) {}
    int Put(const char *data, size_t n) override;
    bool stopped() const { return stopped_; }

private:
    vs_pcl_write_fn write_;
    void *context_;
    bool stopped_ = false;
};

// Text gathered in one malloc'd block, NUL-terminated by Take, so that the
// caller frees it with vs_pcl_free.
class BufferSink final : public vs_host_library::ByteSink {
public:
    BufferSink() = default;
    ~BufferSink();
    BufferSink(const BufferSink &) = delete;
    BufferSink &operator=(const BufferSink &) = delete;
    int Put(const char *data, size_t n) override;
    // Room for `more` bytes after the text; 0, or ENOMEM.
    int Reserve(size_t more);
    // The text grown by n bytes for the caller to write, room for the NUL
    // kept; null when there is no memory for them.
    char *Extend(size_t n);
    size_t size() const { return size_; }
    // Where the next byte of text goes.
    char *end() { return data_ + size_; }
    void CopyTo(char *to) const;
    // Frees the block: the text is empty again.
    void Free();
    // Hands the block over; 0, or ENOMEM when the NUL found no room.
    int Take(char **text, size_t *size);

private:
    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace vs_host_library
