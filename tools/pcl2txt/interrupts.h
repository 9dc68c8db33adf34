// The process's signal handling, which removes the temporary names.
//
// The handled signals (those that end a run: HUP, INT, QUIT, PIPE, TERM,
// ALRM, USR1, USR2, XCPU, VTALRM, PROF) remove every registered name, then
// end the process by the same signal, so that a shell loop or a parent
// sees the death and stops.  The names are the host library's, made and
// published (linked or renamed into place) only inside a NameGuard: the handler waits for the
// guards that have begun, and no new one proceeds once a signal has
// arrived, so no thread can leave a name behind the handler's back.
// SIGKILL cannot be handled; what it may leave is said in pcl2txt(1).
//
// On Windows (interrupts_windows.cpp; POSIX in interrupts_posix.cpp) the
// console's Ctrl-C, Ctrl-Break and close are what end a run: the system
// calls the handler on a thread of its own, which waits for the guards,
// removes the names and ends the process with STATUS_CONTROL_C_EXIT, as
// Windows' default handler does.
#pragma once

#include <signal.h>

namespace pcl2txt {

// Installs the handlers, but for signals the caller ignores (nohup, a
// SIGPIPE ignored to see EPIPE): they stay ignored.  SIGXFSZ is ignored,
// so that a file over the size limit fails with EFBIG and the run goes on.
void InstallInterruptHandlers();

// While one lives, the handler holds off: a signal that comes on this
// thread meanwhile ends the process as the guard ends.  Check interrupted() before creating or
// publishing a name: once a signal has arrived, nothing new may appear.
class NameGuard {
public:
    NameGuard();
    ~NameGuard();
    NameGuard(const NameGuard &) = delete;
    NameGuard &operator=(const NameGuard &) = delete;

    bool interrupted() const { return interrupted_; }

private:
    bool interrupted_;
};

// A handled signal has arrived: no new name may appear.
bool SignalArrived();

}  // namespace pcl2txt
