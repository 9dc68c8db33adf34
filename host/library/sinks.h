// Where a call's text goes: the caller's callback, a descriptor, or a block
// that grows; and the destination that stands before each, which tells why
// a write failed and stops at vs_pcl_interrupt's request.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "output.h"
#include "vs_pcl/vs_pcl_host.h"

namespace vs_host_library {

// The callback's non-zero answer is a failed write whose "errno" is
// ECANCELED.
class CallbackSink final : public ByteSink {
public:
    CallbackSink(vs_pcl_write_fn write, void *context) : write_(write), context_(context) {}
    int Put(const char *data, size_t n) override;

private:
    vs_pcl_write_fn write_;
    void *context_;
};

// Writes in full to a descriptor with SIGPIPE blocked on the writing
// thread: a reader that has gone is EPIPE, and the signal the write raised
// is taken, so the host process lives on.
class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    int Put(const char *data, size_t n) override;

private:
    int fd_;
};

// Text gathered in one malloc'd block, NUL-terminated by Take, so that the
// caller frees it with vs_pcl_free.  A block that cannot grow is ENOMEM.
class BufferSink final : public ByteSink {
public:
    BufferSink() = default;
    ~BufferSink();
    BufferSink(const BufferSink &) = delete;
    BufferSink &operator=(const BufferSink &) = delete;
    int Put(const char *data, size_t n) override;
    size_t size() const { return size_; }
    const char *data() const { return data_; }
    // Frees the block: the text is empty again.
    void Free();
    // Empties the text and keeps the block for the next.
    void Clear() { size_ = 0; }
    // Hands the block over; 0, or ENOMEM when the NUL found no room.
    int Take(char **text, size_t *size);

private:
    // Room for `more` bytes after the text; 0, or ENOMEM.
    int Reserve(size_t more);

    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// What a write that failed means for the call.
enum class WriteFailure {
    None,
    Callback,     // the write callback asked to stop
    Interrupted,  // vs_pcl_interrupt asked
    NoMemory,     // the block could not grow
    Error,        // a write of a descriptor failed: error()
};

// The sink every write of a call goes through.  Once a write has failed
// nothing more reaches the sink: each later write answers the first error.
class Destination final : public ByteSink {
public:
    enum class Kind { Callback, Descriptor, Buffer };
    Destination(ByteSink &sink, Kind kind, const std::atomic<bool> &interrupted)
        : sink_(sink), kind_(kind), interrupted_(interrupted) {}
    int Put(const char *data, size_t n) override;
    WriteFailure failure() const { return failure_; }
    int error() const { return error_; }
    // The most one write may carry: a callback is promised chunks of at
    // most an output block.
    size_t mostAtOnce() const { return kind_ == Kind::Callback ? Output::kBlock : SIZE_MAX; }

private:
    ByteSink &sink_;
    const Kind kind_;
    const std::atomic<bool> &interrupted_;
    WriteFailure failure_ = WriteFailure::None;
    int error_ = 0;
};

}  // namespace vs_host_library
