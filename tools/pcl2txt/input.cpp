// Opening inputs.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archives.h"
#include "folder_walk.h"
#include "full_io.h"

namespace pcl2txt {

namespace {

// `below` under the open folder `at` (closed here), entered part by part
// with no link followed; the file's descriptor, or -1 with errno.  The file
// is opened without waiting, in case it is now a FIFO.
int OpenBelow(int at, const std::string &below) {
    const size_t slash = below.rfind('/');
    if (slash != std::string::npos) at = EnterFolders(at, below.substr(0, slash), nullptr);
    if (at < 0) return -1;
    const std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
    const int fd =
        ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    ::close(at);
    errno = error;
    return fd;
}

}  // namespace

Input::Input(const Document &document) {
    const std::string &name = document.input;
    if (name == "-") {
        fd_ = 0;
        return;
    }
    if (document.below.empty()) {
        do fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) error_ = errno;
        owned_ = fd_ >= 0;
        return;
    }
    const int folder = ::open(document.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fd_ = folder < 0 ? -1 : OpenBelow(folder, document.below);
    struct stat st;
    if (fd_ < 0) {
        // A link where the walk saw a file or a folder.
        replaced_ = errno == ELOOP || errno == ENOTDIR;
        error_ = replaced_ ? 0 : errno;
        return;
    }
    owned_ = true;
    replaced_ = fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != document.device ||
                st.st_ino != document.inode;
    if (!replaced_) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

Input::Input(std::string bytes, int fd) : fd_(fd), owned_(fd >= 0), inMemory_(fd < 0) {
    if (inMemory_) bytes_ = std::move(bytes);
}

vs_pcl_source Input::source() const {
    vs_pcl_source source{};
    if (inMemory_) {
        source.kind = VS_PCL_SOURCE_MEMORY;
        source.data = bytes_.data();
        source.size = bytes_.size();
    } else {
        source.kind = VS_PCL_SOURCE_FD;
        source.fd = fd_;
    }
    return source;
}

bool Input::LooksLikeArchive() const {
    unsigned char head[512];
    size_t n = 0;
    if (inMemory_) {
        n = std::min(sizeof head, bytes_.size());
        std::memcpy(head, bytes_.data(), n);
    } else {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        const ssize_t got =
            at < 0 ? -1 : vs_host::ReadAt(fd_, head, sizeof head, static_cast<uint64_t>(at));
        if (got <= 0) return false;
        n = static_cast<size_t>(got);
    }
    return ArchiveMagic(head, n);
}

bool Input::ReadAgain(const std::function<void(const char *data, size_t n)> &take,
                      int *error) const {
    *error = 0;
    if (inMemory_) {
        take(bytes_.data(), bytes_.size());
        return true;
    }
    struct stat st;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char block[64 * 1024];
    for (uint64_t offset = static_cast<uint64_t>(at);;) {
        const ssize_t got = vs_host::ReadAt(fd_, block, sizeof block, offset);
        if (got < 0) {
            *error = errno;
            return false;
        }
        if (got == 0) return true;
        take(block, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
}

Input::~Input() {
    if (owned_) ::close(fd_);
}

}  // namespace pcl2txt
