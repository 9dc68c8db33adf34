// One input, as the host library reads it: a file named on the command
// line, standard input ("-"), or an archive member's bytes.  The library
// spools what cannot be repositioned and refuses folders; a named file is
// opened here first, so that a missing or unreadable one is told before
// its output is touched.
#pragma once

#include <string>

#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

class Input {
public:
    // Opens `name`, "-" being standard input.  Check error() first.
    explicit Input(const std::string &name);
    // An archive member's bytes: in `fd` (an unlinked file, now the
    // input's) when it is not -1, else `bytes`.
    Input(std::string bytes, int fd);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // 0, or the errno that kept the input from opening.
    int error() const { return error_; }
    vs_pcl_source source() const;

private:
    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    bool inMemory_ = false;
    std::string bytes_;  // a small member's, when inMemory_
};

}  // namespace pcl2txt
