// Making temporary files on POSIX: unnamed ones (O_TMPFILE) where the file
// system has them.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "temporary.h"

namespace vs_host_library {

const size_t kLongestName = NAME_MAX;

std::string TemporaryDir() {
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int OpenUnnamed(const std::string &dir, int access, mode_t mode) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
    // Older kernels and some file systems (FUSE, NFS, SMB) have no unnamed
    // files, and say so in one of these ways.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

int CreateNew(const std::string &path, int access, mode_t mode) {
    return ::open(path.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

void RemoveName(const std::string &path, int) { ::unlink(path.c_str()); }

}  // namespace vs_host_library
