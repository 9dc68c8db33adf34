// Reading a source's stream on POSIX.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "source_system.h"

namespace vs_host_library {

ssize_t ReadStream(int fd, void *buffer, size_t size, const std::atomic<bool> *interrupted) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return n;
        // A signal only restarts the read, so an EINTR that leaves here means the flag was set;
        // Spool reports it as Stopped.
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (interrupted != nullptr && interrupted->load()) {
            errno = EINTR;
            return -1;
        }
        pollfd ready{fd, POLLIN, 0};
        // Bytes, a hangup, 100 ms gone by or a signal all lead back to read, which alone tells
        // data from end or error.
        if (::poll(&ready, 1, 100) < 0 && errno != EINTR) return -1;
    }
}

}  // namespace vs_host_library
