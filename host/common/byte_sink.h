// Where bytes of text go: the interface every sink of text implements (a
// descriptor (FdSink, in full_io.h), a caller's callback, a growing block, pcl2txt's ordered job
// pool), so that one output block can feed any of them.
#pragma once

#include <cstddef>

namespace vs_host {

class ByteSink {
public:
    // Takes n bytes; answers 0, or the errno of a failed write.
    virtual int Put(const char *data, size_t n) = 0;

protected:
    ~ByteSink() = default;
};

}  // namespace vs_host
