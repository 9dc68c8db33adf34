// The process's signal handling and the temporary names it removes.
//
// The handled signals (those that end a run: HUP, INT, QUIT, PIPE, TERM,
// ALRM, USR1, USR2, XCPU, VTALRM, PROF) remove every registered name, then
// end the process by the same signal, so that a shell loop or a parent
// sees the death and stops.  Names are created and published (linked or
// renamed into place) only inside a NameGuard: the handler waits for the
// guards that have begun, and no new one proceeds once a signal has
// arrived, so no thread can leave a name behind the handler's back.
// SIGKILL cannot be handled; what it may leave is said in pcl2txt(1).
#pragma once

#include <signal.h>

#include <string>

namespace pcl2txt {

// Installs the handlers, but for signals the caller ignores (nohup, a
// SIGPIPE ignored to see EPIPE): they stay ignored.  SIGXFSZ is ignored,
// so that a file over the size limit fails with EFBIG and the run goes on.
void InstallInterruptHandlers();

// While one lives, the handled signals are blocked on this thread and the
// handler holds off.  Check interrupted() before creating or publishing a
// name: once a signal has arrived, nothing new may appear.
class NameGuard {
public:
    NameGuard();
    ~NameGuard();
    NameGuard(const NameGuard &) = delete;
    NameGuard &operator=(const NameGuard &) = delete;

    bool interrupted() const { return interrupted_; }

private:
    sigset_t before_;
    bool interrupted_;
};

// A name the signal handler removes while it is registered.
class RegisteredName {
public:
    RegisteredName() = default;
    ~RegisteredName() { Forget(); }
    RegisteredName(const RegisteredName &) = delete;
    RegisteredName &operator=(const RegisteredName &) = delete;

    // Picks a fresh name ".BASE.XXXXXX" in `dir`, registered from now on;
    // BASE is shortened where the whole would pass NAME_MAX, so a temporary
    // name fits wherever BASE itself does.  Call it inside a NameGuard.
    // False, with errno ENOMEM, when the name cannot be registered.
    bool Pick(const std::string &dir, const std::string &base);
    const std::string &path() const { return path_; }
    // The file is gone or has been renamed: stop removing it, and drop the name.
    void Forget();

private:
    std::string path_;
    int slot_ = -1;
};

}  // namespace pcl2txt
