// pcl2txt's signal handling: a signal that comes while a name is being
// made or published waits for the guard to end, then removes every
// registered name and ends the process by that signal; outside a guard it
// does so at once.  Each case runs in a child process, which it kills.
#include "interrupts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "temporary_names.h"

namespace {

// Runs body in a child with pcl2txt's handlers installed; its wait status,
// and what it wrote to the pipe before it ended.
int InChild(void (*body)(int marker), std::string *written) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        pcl2txt::InstallInterruptHandlers();
        body(pipeFds[1]);
        _exit(0);  // not reached where the signal ends the child
    }
    close(pipeFds[1]);
    // A handler that waits on its own thread never ends: after ten seconds
    // the child is killed, which the caller sees as the wrong signal.
    int status = 0;
    for (int tenths = 0; waitpid(child, &status, WNOHANG) == 0; ++tenths) {
        if (tenths == 100) kill(child, SIGKILL);
        usleep(100 * 1000);
    }
    char buffer[64];
    ssize_t n;
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        written->append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    return status;
}

std::string gName;  // the name the child registers, made before the fork

void Mark(int marker, const char *what) { (void)!write(marker, what, 1); }

// The signal comes on the thread inside the guard, after the name was
// made and before it is registered: the guard finishes, then the name goes.
void SignalInsideAGuard(int marker) {
    const vs_pcl_name_hooks &hooks = pcl2txt::LibraryNameHooks();
    if (hooks.enter(hooks.context) != 0) return;
    raise(SIGTERM);
    Mark(marker, "a");  // still alive inside the guard
    if (hooks.made(hooks.context, gName.c_str()) == nullptr) return;
    Mark(marker, "b");
    hooks.leave(hooks.context);
    Mark(marker, "c");  // must not be reached
}

// Outside a guard the signal removes the registered name at once.
void SignalOutsideAGuard(int marker) {
    const vs_pcl_name_hooks &hooks = pcl2txt::LibraryNameHooks();
    if (hooks.enter(hooks.context) != 0) return;
    if (hooks.made(hooks.context, gName.c_str()) == nullptr) return;
    hooks.leave(hooks.context);
    Mark(marker, "a");
    raise(SIGTERM);
    Mark(marker, "b");  // must not be reached
}

TEST(Interrupts, ASignalRemovesTheNamesAndEndsTheProcess) {
    const struct {
        const char *name;
        void (*body)(int);
        const char *marks;
    } kCases[] = {{"inside a guard", SignalInsideAGuard, "ab"},
                  {"outside a guard", SignalOutsideAGuard, "a"}};
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        char path[] = "/tmp/vs_pcl_interrupts_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        gName = path;
        std::string marks;
        const int status = InChild(row.body, &marks);
        struct stat st;
        const bool left = stat(path, &st) == 0;
        if (left) unlink(path);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        EXPECT_EQ(marks, row.marks);
        EXPECT_FALSE(left) << "the registered name was left behind";
    }
}

}  // namespace
