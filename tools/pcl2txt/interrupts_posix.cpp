// Signal handling on POSIX: the handler that removes the temporary names and
// re-raises the signal, and the guard that keeps names from appearing
// meanwhile.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "interrupts.h"
#include "temporary_names.h"

namespace pcl2txt {

namespace {

constexpr int kHandled[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGTERM, SIGALRM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// The first signal that arrived, 0 until then.  Once it is set no name is
// freed, since the handler may be reading it, and no guard proceeds.
std::atomic<int> gSignal{0};
// Set by the one thread that removes the names and ends the process.
std::atomic<bool> gDying{false};
// Threads inside a NameGuard.
std::atomic<int> gGuarded{0};
// This thread is inside a NameGuard, and the signal that came meanwhile,
// which it dies of as it leaves.  Read by the handler on the same thread.
thread_local volatile sig_atomic_t tInGuard = 0;
thread_local volatile sig_atomic_t tDeferred = 0;

// Removes the registered names once every guard has ended, then ends the
// process by `signal`.  Safe in a signal handler.
void RemoveNamesAndDie(int signal) {
    bool dying = false;
    if (!gDying.compare_exchange_strong(dying, true)) {
        // Another thread is already removing the names and ends the process.
        for (;;) pause();
    }
    // Guards that began before the signal finish what they create or
    // publish, and register it; none begins from now on.
    while (gGuarded.load() != 0) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    RemoveTemporaryNames();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal whose default is to be ignored
}

// A thread inside a guard may be between making a name and registering
// it: it finishes, and dies as it leaves the guard, so the handler never
// waits on the thread it runs on, and a guard costs no system call.
extern "C" void OnSignal(int signal) {
    int first = 0;
    gSignal.compare_exchange_strong(first, signal);
    if (tInGuard != 0) {
        tDeferred = signal;
        return;
    }
    RemoveNamesAndDie(signal);
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    for (int signal : kHandled) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

NameGuard::NameGuard() {
    // Marked first: a signal from here on waits for this guard's end.
    tInGuard = 1;
    gGuarded.fetch_add(1);
    interrupted_ = SignalArrived();
}

bool SignalArrived() { return gSignal.load() != 0; }

NameGuard::~NameGuard() {
    gGuarded.fetch_sub(1);
    tInGuard = 0;
    if (tDeferred != 0) {
        // As in the handler: no other signal may stop this thread midway.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        RemoveNamesAndDie(tDeferred);
    }
}

}  // namespace pcl2txt
