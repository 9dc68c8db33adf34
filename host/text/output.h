// A document's text on its way out: a large block handed on, when full, to
// a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_sink.h"

namespace vs_host_library {

using vs_host::ByteSink;

class Output {
public:
    static constexpr size_t kBlock = 64 * 1024;

    explicit Output(ByteSink &sink) : sink_(sink), owned_(new char[kBlock]), block_(owned_.get()) {}
    // Writes through the caller's block of kBlock bytes, which outlives it.
    Output(ByteSink &sink, char *block) : sink_(sink), block_(block) {}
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
    std::unique_ptr<char[]> owned_;
    char *block_;
    size_t used_ = 0;
    int error_ = 0;
};

}  // namespace vs_host_library
