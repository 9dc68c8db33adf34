// One input, open for the module: a file that can be repositioned is read
// where it stands; standard input, a FIFO or a process substitution is first
// spooled to an unlinked temporary file, since recognition needs the size.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "host_files.h"

namespace pcl2txt {

class Input {
public:
    // Opens `name`, "-" being standard input.  Check error() first.
    explicit Input(const std::string &name);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // 0, or the errno that kept the input from opening.
    int error() const { return error_; }
    // The error as a message names it: the cause, and where it struck.
    std::string ErrorText() const;
    VwHostFile *file() { return &file_.ops; }
    // The descriptor, to be read only with pread: file() keeps its offset.
    int fd() const { return fd_; }
    // The errno of the first failed read of the module, else 0.
    int readError() const { return file_.error; }
    // Up to n bytes from the start of the input; how many there were.
    size_t Head(unsigned char *bytes, size_t n) const;

private:
    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    bool spooling_ = false;  // the error struck while spooling
    vs_host::FdFile file_{};
};

}  // namespace pcl2txt
