// Creating temporary files.
#include "temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace pcl2txt {

std::string TemporaryDir() {
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int OpenTemporary(const std::string &dir, const std::string &base, int access, bool unnamedOk,
                  RegisteredName *name) {
    if (unnamedOk) {
        const int fd = ::open(dir.c_str(), O_TMPFILE | access | O_CLOEXEC, 0600);
        // Older kernels and some file systems (FUSE, NFS) have no unnamed
        // files, and say so in one of these ways.
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        NameGuard guard;
        if (guard.interrupted()) {
            errno = EINTR;
            return -1;
        }
        if (!name->Pick(dir, base)) return -1;
        const int fd = ::open(name->path().c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        const int error = errno;
        name->Forget();  // a name we did not create
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int OpenUnlinked(const std::string &dir) {
    RegisteredName name;
    const int fd = OpenTemporary(dir, "pcl2txt", O_RDWR, true, &name);
    if (fd >= 0 && !name.path().empty()) ::unlink(name.path().c_str());
    return fd;
}

}  // namespace pcl2txt
