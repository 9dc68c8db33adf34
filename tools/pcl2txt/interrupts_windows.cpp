// Console control handling on Windows: the handler that removes the
// temporary names and ends the process, and the guard that keeps names
// from appearing meanwhile.
#include <windows.h>

#include <atomic>

#include "interrupts.h"
#include "temporary_names.h"

namespace pcl2txt {

namespace {

// The first control event that arrived, plus one (Ctrl-C is event 0); 0
// until then.  Once it is set no name is freed, since the handler may be
// reading it, and no guard proceeds.
std::atomic<int> gEvent{0};
// Threads inside a NameGuard.
std::atomic<int> gGuarded{0};

// On the system's own thread: nothing on the interrupted threads is
// between making a name and registering it once the guards are done.
BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: break;
    default: return FALSE;  // logoff and shutdown reach services only
    }
    int first = 0;
    if (!gEvent.compare_exchange_strong(first, static_cast<int>(event) + 1)) {
        // Another event is already ending the process.
        for (;;) Sleep(INFINITE);
    }
    while (gGuarded.load() != 0) Sleep(1);
    RemoveTemporaryNames();
    // At once: an exit would run the threads' and libraries' teardown
    // while the workers still convert.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

}  // namespace

void InstallInterruptHandlers() { SetConsoleCtrlHandler(OnControl, TRUE); }

NameGuard::NameGuard() {
    // Counted first: an event from here on waits for this guard's end.
    gGuarded.fetch_add(1);
    interrupted_ = SignalArrived();
}

NameGuard::~NameGuard() { gGuarded.fetch_sub(1); }

bool SignalArrived() { return gEvent.load() != 0; }

}  // namespace pcl2txt
