// A bounded child by fork and setrlimit.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "limited_child.h"

namespace vs_test {

// The child caps its own address space, then runs the body; the parent waits for it without a time
// limit.
std::optional<int> InLimitedChild(uint64_t bytes, int (*body)()) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        setrlimit(RLIMIT_AS, &limit);
        // _exit skips the atexit handlers and stdio flushes inherited from the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vs_test
