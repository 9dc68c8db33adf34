// Where a document's text goes: a large block handed on, when full, to a
// sink: a file descriptor, or the job pool that keeps the documents' order.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vs_host_library {

// Writes all n bytes to fd, retrying short writes; 0, or the errno.
int WriteAll(int fd, const char *data, size_t n);
// pread that is not cut short by a signal: the count, 0 at the end, or -1
// with errno.
ssize_t ReadAt(int fd, void *buffer, size_t size, uint64_t offset);

class ByteSink {
public:
    // Takes n bytes; answers 0, or the errno of a failed write.
    virtual int Put(const char *data, size_t n) = 0;

protected:
    ~ByteSink() = default;
};

class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    int Put(const char *data, size_t n) override { return WriteAll(fd_, data, n); }

private:
    int fd_;
};

class Output {
public:
    static constexpr size_t kBlock = 64 * 1024;

    explicit Output(ByteSink &sink) : sink_(sink) { block_ = new char[kBlock]; }
    ~Output() { delete[] block_; }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void Write(const char *data, size_t n);

    // Direct writing for the hottest paths: write at cursor() up to
    // limit(), then CommitTo() the new cursor; Drain() empties the block.
    char *cursor() { return block_ + used_; }
    char *limit() { return block_ + kBlock; }
    void CommitTo(char *cursor) { used_ = static_cast<size_t>(cursor - block_); }
    void Drain();

    // Hands on what is buffered; false once any write has failed.
    bool Flush();
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

private:
    ByteSink &sink_;
    char *block_;
    size_t used_ = 0;
    int error_ = 0;
};

}  // namespace vs_host_library
