// The temporary names of a run: the host library's, registered through
// its name hooks while they exist, so that a signal's handler can remove
// them.
#include "temporary_names.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "file_system.h"
#include "interrupts.h"

namespace pcl2txt {

namespace {

// Each slot holds a heap copy of a path, or null.  The handler only reads
// the slots and removes the names (unlink), both safe in a signal handler.
constexpr int kSlots = 4096;
std::atomic<char *> gNames[kSlots];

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
    if (!SignalArrived()) std::free(path);
}

}  // namespace

void RemoveTemporaryNames() {
    for (std::atomic<char *> &name : gNames) {
        const char *path = name.load();
        if (path != nullptr) vs_host::RemoveName(path);
    }
}

const vs_pcl_name_hooks &LibraryNameHooks() {
    static const vs_pcl_name_hooks kHooks{nullptr, EnterGuard, LeaveGuard, RegisterName,
                                          ForgetName};
    return kHooks;
}

}  // namespace pcl2txt
