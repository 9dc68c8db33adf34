// Signal handling: the handler that removes registered names and re-raises
// the signal, and the guard that keeps names from appearing meanwhile.
#include "interrupts.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace pcl2txt {

namespace {

constexpr int kHandled[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGTERM, SIGALRM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// Each slot holds a heap copy of a path, or null.  The handler only reads
// the slots and calls unlink, both safe in a signal handler.
constexpr int kSlots = 4096;
std::atomic<char *> gNames[kSlots];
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
    for (std::atomic<char *> &name : gNames) {
        const char *path = name.load();
        if (path != nullptr) ::unlink(path);
    }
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

int Claim(char *path) {
    for (int i = 0; i < kSlots; ++i) {
        char *expected = nullptr;
        if (gNames[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;
}

// The hooks' guards: at most one a thread, since the library makes one
// name at a time.
thread_local std::optional<NameGuard> tGuard;

int EnterGuard(void *) {
    tGuard.emplace();
    return tGuard->interrupted();
}

void LeaveGuard(void *) { tGuard.reset(); }

void *RegisterName(void *, const char *path) {
    char *copy = strdup(path);
    const int slot = copy != nullptr ? Claim(copy) : -1;
    if (slot >= 0) return &gNames[slot];
    std::free(copy);
    return nullptr;
}

void ForgetName(void *, void *token) {
    char *path = static_cast<std::atomic<char *> *>(token)->exchange(nullptr);
    // Once a signal has arrived the handler may be reading the name.
    if (gSignal.load() == 0) std::free(path);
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
    interrupted_ = gSignal.load() != 0;
}

NameGuard::~NameGuard() {
    gGuarded.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

const vs_pcl_name_hooks &LibraryNameHooks() {
    static const vs_pcl_name_hooks kHooks{nullptr, EnterGuard, LeaveGuard, RegisterName,
                                          ForgetName};
    return kHooks;
}

}  // namespace pcl2txt
