// Writing an output whole or not at all.
#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace pcl2txt {

namespace {

// Follows symlinks from `path` to the name they end at, which need not
// exist; false with errno on a loop or an unreadable link.
bool FinalName(const std::string &path, std::string *final) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *final = at;
            return true;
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

}  // namespace

OutputFile::OutputFile(const std::string &path, mode_t newMode) {
    if (path == "-") {
        fd_ = 1;
        return;
    }
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        kind_ = Kind::InPlace;
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) error_ = errno;
        return;
    }
    if (!FinalName(path, &target_)) {
        error_ = errno;
        return;
    }
    const size_t slash = target_.rfind('/');
    dir_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
    base_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    const mode_t mode = exists ? (st.st_mode & 0777) : newMode;
    // An unnamed file is linked in through /proc, so both must be there.
    if (access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        kind_ = Kind::Unnamed;
    }
    if (fd_ < 0 &&
        (kind_ != Kind::Unnamed || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        kind_ = Kind::Named;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            fd_ = ::open(temp_.Pick(dir_, base_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         0600);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) temp_.Forget();  // a name we did not create
    }
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    // Set explicitly, so that neither the umask nor 0600 decides it.  The
    // owner is kept too where we may (as root); elsewhere the file is ours.
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()))
        (void)!fchown(fd_, st.st_uid, st.st_gid);
    if (fchmod(fd_, mode) != 0) error_ = errno;
}

int OutputFile::LinkInPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return errno;
    // Something is there to replace: link under a temporary name, then rename
    // over it, which is atomic.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.Pick(dir_, base_).c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
            kind_ = Kind::Named;
            return 0;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    temp_.Forget();
    return error;
}

int OutputFile::Commit() {
    if (error_ != 0) return error_;
    if (kind_ == Kind::Stdout) return 0;
    if (kind_ == Kind::Unnamed) {
        const int error = LinkInPlace();
        if (error != 0) return error;
    }
    if (kind_ == Kind::Named && std::rename(temp_.path().c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.path().c_str());
        temp_.Forget();
        return error;
    }
    temp_.Forget();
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
