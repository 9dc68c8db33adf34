// Temporary files and the signal handler that removes the named ones.
#include "temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pcl2txt {

namespace {

// Each slot holds a heap copy of a path, or null.  The handler only reads
// the slots and calls unlink, both safe in a signal handler.
constexpr int kSlots = 4096;
std::atomic<char *> gNames[kSlots];
// Set before the handler reads a slot: from then on no name is freed.
std::atomic<bool> gExiting{false};

extern "C" void RemoveNamesAndExit(int signal) {
    gExiting = true;
    for (std::atomic<char *> &name : gNames) {
        const char *path = name.load();
        if (path != nullptr) ::unlink(path);
    }
    _exit(128 + signal);
}

int Claim(char *path) {
    for (int i = 0; i < kSlots; ++i) {
        char *expected = nullptr;
        if (gNames[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;
}

std::string RandomSuffix() {
    static std::atomic<uint64_t> counter{0};
    uint64_t x =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (uint64_t{static_cast<uint32_t>(getpid())} << 32) ^ (counter++ * 0x9E3779B97F4A7C15u);
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        suffix += kDigits[(x >> 33) % 36];
    }
    return suffix;
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = RemoveNamesAndExit;
    sigfillset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

std::string TemporaryDir() {
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int OpenUnlinked(const std::string &dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // No unnamed files here: a named one, registered until it is unlinked.
    for (int attempt = 0; attempt < 100; ++attempt) {
        RegisteredName name;
        const int named =
            ::open(name.Pick(dir, "pcl2txt").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (named >= 0) {
            ::unlink(name.path().c_str());
            return named;
        }
        name.Forget();
        if (errno != EEXIST) return -1;
    }
    return -1;
}

const std::string &RegisteredName::Pick(const std::string &dir, const std::string &base) {
    Forget();
    path_ = dir + "/." + base + "." + RandomSuffix();
    char *copy = strdup(path_.c_str());
    slot_ = copy != nullptr ? Claim(copy) : -1;
    if (slot_ < 0) std::free(copy);
    return path_;
}

void RegisteredName::Forget() {
    if (slot_ >= 0) {
        char *path = gNames[slot_].exchange(nullptr);
        if (!gExiting) std::free(path);
    }
    slot_ = -1;
    path_.clear();
}

}  // namespace pcl2txt
