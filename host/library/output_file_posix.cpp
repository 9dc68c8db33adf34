// Writing an output whole or not at all, on POSIX: an unnamed file linked
// in, or a hidden name renamed over the target.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "output_file.h"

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

int vs_pcl_output::Open(bool absentWhenLooked) {
    absent = absentWhenLooked;
    struct stat st;
    exists = !absent && stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        kind = Kind::InPlace;
        fifo = S_ISFIFO(st.st_mode);
        fd =
            fifo ? OpenFifo(path) : ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            kind = Kind::Done;
            return errno;
        }
        return 0;
    }
    if (exists && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    if (absent) {
        target = path;
    } else if (!FinalName(path, &target)) {
        return errno;
    }
    dir = DirectoryOf(target);
    const size_t slash = target.rfind('/');
    base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A new file's mode is 0666 less the umask, which the open applies; a
    // replaced file's is set below.  An unnamed file is linked in through
    // /proc, so both must be there.
    fd = vs_host_library::OpenTemporary(dir, base, O_WRONLY, 0666, ProcFdReachable(), &temp);
    if (fd < 0) return errno;
    kind = temp.path().empty() ? Kind::Unnamed : Kind::Named;
    if (exists) {
        // Kept explicitly, so that neither the umask nor the new file's mode
        // decides it.  The owner and group are kept too where we may (as
        // root, or a group of ours); elsewhere the file is ours.
        if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            if (fchown(fd, st.st_uid, st.st_gid) != 0)
                (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
        if (fchmod(fd, st.st_mode & 0777) != 0) return errno;
    }
    return 0;
}

int vs_pcl_output::LinkInPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // A file that stood there is replaced below; trying the name first
    // would only fail.
    if (!exists) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST || absent) return errno;
    }
    // Something is there to replace: link under a temporary name, then rename
    // over it, which is atomic.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!temp.Pick(dir, base)) return errno;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.path().c_str(), AT_SYMLINK_FOLLOW) == 0) {
            kind = Kind::Named;
            return 0;
        }
        const int error = errno;
        temp.Forget();
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int vs_pcl_output::Commit() {
    if (kind == Kind::Unnamed || kind == Kind::Named) {
        // The name appears, and a hidden one goes, while the caller's
        // handler holds off; after its signal nothing more is put in place.
        const vs_host_library::NamesEntered names(temp.hooks());
        if (!names.entered()) return EINTR;
        if (kind == Kind::Unnamed) {
            const int error = LinkInPlace();
            if (error != 0) return error;
        }
        if (kind == Kind::Named) {
            // Made new: linked in where nothing stands, never renamed over.
            const char *name = temp.path().c_str();
            const int error =
                (absent ? ::link(name, target.c_str()) : std::rename(name, target.c_str())) == 0
                    ? 0
                    : errno;
            if (error != 0 || absent) ::unlink(name);
            temp.Forget();
            if (error != 0) return error;
        }
    }
    const int closing = fd;
    fd = -1;
    kind = Kind::Done;  // committed: nothing left to discard
    return closing >= 0 && ::close(closing) != 0 ? errno : 0;
}

vs_pcl_output::~vs_pcl_output() {
    if (fd >= 0) ::close(fd);
    if (!temp.path().empty()) {
        const vs_host_library::NamesEntered names(temp.hooks());
        ::unlink(temp.path().c_str());
        temp.Forget();
    }
}
