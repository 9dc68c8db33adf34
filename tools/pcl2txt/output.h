// Where a document's text goes: a large buffer written out to a file
// descriptor in big blocks, or kept in memory for ordered batch output.
#pragma once

#include <cstddef>
#include <string>

namespace pcl2txt {

class Output {
public:
    static constexpr size_t kBlock = 64 * 1024;

    // fd < 0 keeps everything in memory (see TakeText).
    explicit Output(int fd) : fd_(fd) { block_ = new char[kBlock]; }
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

    // Writes out what is buffered; false once any write has failed.
    bool Flush();
    bool failed() const { return failed_; }
    int error() const { return error_; }
    std::string TakeText();

private:
    int fd_;
    char *block_;
    size_t used_ = 0;
    std::string kept_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace pcl2txt
