// Writing an output whole or not at all.
#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "temp_files.h"

namespace pcl2txt {

namespace {

std::string DirectoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's protected_symlinks rule: in a sticky folder that everyone
// may write, another user could have planted the link, so it is followed
// only when it belongs to us or to the folder's owner.
bool MayFollow(const std::string &link, const struct stat &linkStat) {
    struct stat dir;
    if (stat(DirectoryOf(link).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || linkStat.st_uid == geteuid() || linkStat.st_uid == dir.st_uid;
}

// Follows symlinks from `path` to the name they end at, which need not
// exist; false with errno on a loop, an unreadable link or a link we may
// not follow.
bool FinalName(const std::string &path, std::string *final) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *final = at;
            return true;
        }
        if (!MayFollow(at, st)) {
            errno = EACCES;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) return false;
        const std::string target(link, static_cast<size_t>(n));
        const size_t slash = at.rfind('/');
        at = target[0] == '/' || slash == std::string::npos ? target
                                                            : at.substr(0, slash + 1) + target;
    }
    errno = ELOOP;
    return false;
}

// Opens a FIFO for writing without waiting for ever: a reader that is
// being started gets a second to open its end.
int OpenFifo(const std::string &path) {
    for (int tries = 0; tries < 100; ++tries) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            // Writes block as on any pipe from here on.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO) return -1;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    errno = ENXIO;
    return -1;
}

// Whether unnamed files can be linked in through /proc: asked once.
bool ProcFdReachable() {
    static const bool reachable = access("/proc/self/fd", X_OK) == 0;
    return reachable;
}

}  // namespace

OutputFile::OutputFile(const std::string &path, mode_t newMode, bool absent) : absent_(absent) {
    if (path == "-") {
        fd_ = 1;
        return;
    }
    struct stat st;
    const bool exists = !absent && stat(path.c_str(), &st) == 0;
    exists_ = exists;
    if (exists && !S_ISREG(st.st_mode)) {
        kind_ = Kind::InPlace;
        fifo_ = S_ISFIFO(st.st_mode);
        fd_ = fifo_ ? OpenFifo(path)
                    : ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) error_ = errno;
        return;
    }
    if (exists && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error_ = errno;
        return;
    }
    if (absent) {
        target_ = path;
    } else if (!FinalName(path, &target_)) {
        error_ = errno;
        return;
    }
    dir_ = DirectoryOf(target_);
    const size_t slash = target_.rfind('/');
    base_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    const mode_t mode = exists ? (st.st_mode & 0777) : newMode;
    // An unnamed file is linked in through /proc, so both must be there.
    fd_ = OpenTemporary(dir_, base_, O_WRONLY, ProcFdReachable(), &temp_);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    kind_ = temp_.path().empty() ? Kind::Unnamed : Kind::Named;
    // Set explicitly, so that neither the umask nor 0600 decides it.  The
    // owner and group are kept too where we may (as root, or a group of
    // ours); elsewhere the file is ours.
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
        if (fchown(fd_, st.st_uid, st.st_gid) != 0)
            (void)!fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    }
    if (fchmod(fd_, mode) != 0) error_ = errno;
}

std::string OutputFile::ErrorText() const {
    if (fifo_ && error_ == ENXIO) return "no process reads this FIFO";
    return std::strerror(error_);
}

int OutputFile::LinkInPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // A file that stood there is replaced below; trying the name first
    // would only fail.
    if (!exists_) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST || absent_) return errno;
    }
    // Something is there to replace: link under a temporary name, then rename
    // over it, which is atomic.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!temp_.Pick(dir_, base_)) return errno;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.path().c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            kind_ = Kind::Named;
            return 0;
        }
        const int error = errno;
        temp_.Forget();
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int OutputFile::Commit() {
    if (error_ != 0) return error_;
    if (kind_ == Kind::Stdout) return 0;
    if (kind_ == Kind::Unnamed || kind_ == Kind::Named) {
        // The name appears, and a hidden one goes, while the handler holds
        // off; after a signal nothing more is put in place.
        NameGuard guard;
        if (guard.interrupted()) return EINTR;
        if (kind_ == Kind::Unnamed) {
            const int error = LinkInPlace();
            if (error != 0) return error;
        }
        if (kind_ == Kind::Named) {
            // Made new: linked in where nothing stands, never renamed over.
            const char *temp = temp_.path().c_str();
            const int error =
                (absent_ ? ::link(temp, target_.c_str()) : std::rename(temp, target_.c_str())) == 0
                    ? 0
                    : errno;
            if (error != 0 || absent_) ::unlink(temp);
            temp_.Forget();
            if (error != 0) return error;
        }
    }
    const int fd = fd_;
    fd_ = -1;
    kind_ = Kind::Stdout;  // committed: nothing left to discard
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

OutputFile::~OutputFile() {
    if (kind_ == Kind::Stdout) return;
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.path().empty()) ::unlink(temp_.path().c_str());
}

}  // namespace pcl2txt
