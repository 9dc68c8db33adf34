// The descriptor sink on POSIX: a write to a closed pipe fails with EPIPE,
// its SIGPIPE taken back, so that a library never kills its caller.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include "full_io.h"
#include "sinks.h"

namespace vs_host_library {

int DescriptorSink::Put(const char *data, size_t n) {
    sigset_t pipe, before, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // One already pending is the caller's, and stays so.
    const bool wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const int error = vs_host::WriteAll(fd_, data, n);
    if (error == EPIPE && !wasPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

}  // namespace vs_host_library
