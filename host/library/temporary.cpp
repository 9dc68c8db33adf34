// Temporary files and their names: picked fresh, registered with the
// caller's hooks, the file made through the system's calls.
#include "temporary.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace vs_host_library {

namespace {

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

bool TemporaryName::Pick(const std::string &dir, const std::string &base) {
    Forget();
    const std::string suffix = RandomSuffix();
    size_t room = kLongestName - 2 - suffix.size();  // "." + base + "." + suffix
    // Cut between characters: half a UTF-8 sequence is no name on Windows,
    // and an unreadable one elsewhere.
    while (room < base.size() && room > 0 &&
           (static_cast<unsigned char>(base[room]) & 0xC0) == 0x80)
        --room;
    path_ = dir + "/." + base.substr(0, room) + "." + suffix;
    if (hooks_.hooks.made == nullptr) return true;
    token_ = hooks_.hooks.made(hooks_.hooks.context, path_.c_str());
    if (token_ != nullptr) return true;
    path_.clear();
    errno = ENOMEM;
    return false;
}

void TemporaryName::Forget() {
    if (token_ != nullptr) hooks_.hooks.gone(hooks_.hooks.context, token_);
    token_ = nullptr;
    path_.clear();
}

int OpenTemporary(const std::string &dir, const std::string &base, int access, mode_t mode,
                  bool unnamedOk, TemporaryName *name) {
    if (unnamedOk) {
        const int fd = OpenUnnamed(dir, access, mode);
        if (fd >= 0 || errno != EOPNOTSUPP) return fd;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd, error;
        {
            // The name and its file appear while the caller's handler holds off.
            const NamesEntered names(name->hooks());
            if (!names.entered()) {
                errno = EINTR;
                return -1;
            }
            if (!name->Pick(dir, base)) return -1;
            fd = CreateNew(name->path(), access, mode);
            error = errno;
            if (fd < 0) name->Forget();  // a name we did not make
        }
        if (fd >= 0) return fd;
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int OpenUnlinked(const NameHooks &hooks) {
    TemporaryName name(hooks);
    const int fd = OpenTemporary(TemporaryDir(), "vs_pcl", O_RDWR, 0600, true, &name);
    if (fd >= 0 && !name.path().empty()) {
        // Removed whatever the hooks answer: the name must not stay.
        const NamesEntered names(hooks);
        RemoveName(name.path(), fd);
        name.Forget();
    }
    return fd;
}

}  // namespace vs_host_library
