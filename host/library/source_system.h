// What reading a source asks of each system (source_posix.cpp,
// source_windows.cpp): a stream read that waits.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>

namespace vs_host_library {

// A read of a stream that waits for bytes when the descriptor does not
// (O_NONBLOCK); the count, 0 at the end, or -1 with errno.  A wait gives
// up after a while to look at `interrupted`, answering EINTR once set.
ssize_t ReadStream(int fd, void *buffer, size_t size, const std::atomic<bool> *interrupted);

}  // namespace vs_host_library
