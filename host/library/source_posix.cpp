// Opening and reading a source on POSIX.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "source_system.h"

namespace vs_host_library {

int OpenForReading(const char *path) {
    int fd;
    do fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t ReadStream(int fd, void *buffer, size_t size, const std::atomic<bool> *interrupted) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (interrupted != nullptr && interrupted->load()) {
            errno = EINTR;
            return -1;
        }
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) < 0 && errno != EINTR) return -1;
    }
}

}  // namespace vs_host_library
