// Files by name on POSIX.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_system.h"

namespace vs_host {

// Answers each question about a name or descriptor with one system call, whose failure reaches the
// caller as errno. Both status calls convert through StatusFrom, so a path and a descriptor of the
// same file compare equal.
const char *const kPathSeparators = "/";

size_t LastPartStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    // For "in/a.pcl" the slash is at 2 and the answer 3; a trailing slash gives the path's length,
    // an empty last part.
    return slash == std::string_view::npos ? 0 : slash + 1;
}

FileStatus StatusFrom(const struct stat &st) {
    FileStatus status;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.kind = S_ISREG(st.st_mode)    ? FileKind::Regular
                  : S_ISDIR(st.st_mode)  ? FileKind::Folder
                  : S_ISFIFO(st.st_mode) ? FileKind::Fifo
                  : S_ISLNK(st.st_mode)  ? FileKind::Link
                                         : FileKind::Other;
    return status;
}

bool StatusOf(const std::string &path, FileStatus *status, bool followLinks) {
    struct stat st;
    // Only lstat can report FileKind::Link, since stat answers for the link's target.
    if ((followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
    *status = StatusFrom(st);
    return true;
}

bool StatusOfFd(int fd, FileStatus *status) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    *status = StatusFrom(st);
    return true;
}

int OpenForReading(const char *path) {
    int fd;
    // A signal can interrupt a wait for a FIFO's writer.
    do fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int MakeFolder(const std::string &path, mode_t mode) { return ::mkdir(path.c_str(), mode); }

int RemoveName(const char *path) { return ::unlink(path); }

}  // namespace vs_host
