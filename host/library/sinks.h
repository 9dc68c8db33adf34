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
    // Hands the block over; 0, or ENOMEM when the NUL found no room.
    int Take(char **text, size_t *size);

private:
    int Reserve(size_t more);
    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace vs_host_library
