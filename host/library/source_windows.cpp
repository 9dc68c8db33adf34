// Reading a source's stream on Windows.  A pipe's read blocks, with no way to look at `interrupted`
// meanwhile; it is looked at between reads.
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "source_system.h"

namespace vs_host_library {

ssize_t ReadStream(int fd, void *buffer, size_t size, const std::atomic<bool> *interrupted) {
    if (interrupted != nullptr && interrupted->load()) {
        errno = EINTR;
        return -1;
    }
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

}  // namespace vs_host_library
