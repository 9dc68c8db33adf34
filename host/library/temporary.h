// Temporary files and the names they may need: unnamed files where the
// file system offers them, else hidden names made, published and removed
// through the caller's name hooks, so that a program that cleans up on a
// signal knows of every name the library makes.
#pragma once

#include <sys/types.h>

#include <string>

#include "vs_pcl/vs_pcl_host.h"

namespace vs_host_library {

// The caller's hooks, or none: every call is then a no-op that succeeds.
struct NameHooks {
    vs_pcl_name_hooks hooks{};

    // Between Enter and Leave names may be made and published; Enter is
    // false once the caller's signal has arrived.
    bool Enter() const { return hooks.enter == nullptr || hooks.enter(hooks.context) == 0; }
    void Leave() const {
        if (hooks.leave != nullptr) hooks.leave(hooks.context);
    }
};

// While one lives, the caller's handler holds off; check entered() before
// making or publishing a name.
class NamesEntered {
public:
    explicit NamesEntered(const NameHooks &hooks) : hooks_(hooks), entered_(hooks.Enter()) {}
    ~NamesEntered() { hooks_.Leave(); }
    NamesEntered(const NamesEntered &) = delete;
    NamesEntered &operator=(const NamesEntered &) = delete;
    bool entered() const { return entered_; }

private:
    const NameHooks &hooks_;
    bool entered_;
};

// A hidden name the caller's handler removes while it is registered.
class TemporaryName {
public:
    explicit TemporaryName(const NameHooks &hooks) : hooks_(hooks) {}
    ~TemporaryName() { Forget(); }
    TemporaryName(const TemporaryName &) = delete;
    TemporaryName &operator=(const TemporaryName &) = delete;

    // Picks a fresh name ".BASE.XXXXXX" in `dir` (BASE shortened where the
    // whole would pass kLongestName) and registers it.  Call it inside
    // NamesEntered.  False, with errno ENOMEM, when it cannot be registered.
    bool Pick(const std::string &dir, const std::string &base);
    const std::string &path() const { return path_; }
    const NameHooks &hooks() const { return hooks_; }
    // The file is gone or renamed: no longer ours to remove.
    void Forget();

private:
    const NameHooks &hooks_;
    std::string path_;
    void *token_ = nullptr;
};

// A new file in `dir` open with `access` (O_WRONLY or O_RDWR) and, when
// named, `mode` (less the umask): unnamed where the file system offers it
// and `unnamedOk`, else made under a fresh hidden name that `name` holds.
// -1 with errno on failure; EINTR once the caller's signal has arrived.
int OpenTemporary(const std::string &dir, const std::string &base, int access, mode_t mode,
                  bool unnamedOk, TemporaryName *name);

// A file no name reaches, open for reading and writing in TemporaryDir();
// -1 with errno on failure.
int OpenUnlinked(const NameHooks &hooks);

// What each system does (temporary_posix.cpp, temporary_windows.cpp).

// The longest name a folder entry may have.
extern const size_t kLongestName;
// $TMPDIR, else /tmp (also when it is empty); on Windows $TMPDIR, else
// the system's (GetTempPath: $TMP, $TEMP, ...).
std::string TemporaryDir();
// An unnamed file in `dir`; -1 with errno, EOPNOTSUPP where the file system
// (or, on Windows, the system) has none.
int OpenUnnamed(const std::string &dir, int access, mode_t mode);
// A file made at `path` by this call; -1 with errno, EEXIST where a name
// stands.  On Windows it may be renamed and deleted while open.
int CreateNew(const std::string &path, int access, mode_t mode);
// Takes `path` away from the file open at fd, which stays readable.  On
// Windows the name stands until the file is closed, which deletes it, also
// when the process dies.
void RemoveName(const std::string &path, int fd);

}  // namespace vs_host_library
