// One input, open for the module.  A file that can be repositioned is read
// where it stands, a regular standard input from the offset it was handed
// over at (as cat reads it).  Standard input, a FIFO or a process
// substitution is first spooled to an unlinked temporary file, since
// recognition needs the size.
//
// Recognition alone (--detect) reads at most kRecognitionBytes + 1 bytes of
// any input, file or stream, and shows the module only those: all of the
// input when it ends within them, else its first kRecognitionBytes and one
// byte more, which is how the module learns that a body follows.  A letter
// whose header line, through its line feed, lies within the first
// kRecognitionBytes gets the verdict its whole input would give; one with a
// longer header line is not a letter to --detect.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "options.h"
#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

inline constexpr size_t kRecognitionBytes = 64 * 1024;

class Input {
public:
    // Opens `name`, "-" being standard input, for `mode`.  Check error() first.
    Input(const std::string &name, Mode mode);
    // An archive member's bytes: in `fd` (an unlinked file, now the
    // input's) when it is not -1, else `bytes`.
    Input(std::string bytes, int fd);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // 0, or the errno that kept the input from opening.
    int error() const { return error_; }
    // The error as a message names it: the cause, and where it struck.
    std::string ErrorText() const;
    // The input as the host library reads it.  Its descriptor stands at
    // start(), where the library begins and which it restores after.
    vs_pcl_source source() const;
    // The descriptor, to be read only with pread, or -1 for what
    // recognition reads, which is held in memory.
    int fd() const { return fd_; }
    // The descriptor's offset where the input begins: pieces and reads
    // through fd() count from there.
    uint64_t start() const { return start_; }

private:
    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    bool spooling_ = false;  // the error struck the temporary file
    uint64_t start_ = 0;
    bool inMemory_ = false;
    std::string recognized_;  // what recognition reads, when inMemory_
};

}  // namespace pcl2txt
