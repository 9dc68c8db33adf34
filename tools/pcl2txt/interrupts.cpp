// Signal handling: the handler that removes the temporary names and
// re-raises the signal, and the guard that keeps names from appearing
// meanwhile.
#include "interrupts.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "temporary_names.h"

namespace pcl2txt {

namespace {

constexpr int kHandled[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGTERM, SIGALRM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// The first signal that arrived, 0 until then.  Once it is set no name is
// freed, since the handler may be reading it.
std::atomic<int> gSignal{0};
// Threads inside a NameGuard.
std::atomic<int> gGuarded{0};

sigset_t HandledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kHandled) sigaddset(&set, signal);
    return set;
}

extern "C" void RemoveNamesAndDie(int signal) {
    int first = 0;
    if (!gSignal.compare_exchange_strong(first, signal)) {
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

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = RemoveNamesAndDie;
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
    // Blocked first: the handler must never run on a thread it waits for.
    const sigset_t handled = HandledSet();
    pthread_sigmask(SIG_BLOCK, &handled, &before_);
    gGuarded.fetch_add(1);
    interrupted_ = SignalArrived();
}

bool SignalArrived() { return gSignal.load() != 0; }

NameGuard::~NameGuard() {
    gGuarded.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace pcl2txt
