// Opening a source.  The module learns a document's size by seeking to its
// end, so a descriptor that cannot seek is first copied to an unnamed
// temporary file.
#include "source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "full_io.h"

namespace vs_host_library {

namespace {

// A new unnamed file in the temporary folder, or -1 with errno.
int UnnamedTemporaryFile() {
    const char *dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    return ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace

// The caller's descriptor goes back to where it stood: reading it moved it.
OpenSource::~OpenSource() {
    if (owned_ >= 0)
        ::close(owned_);
    else if (file_ == &fd_.ops)
        ::lseek(fd_.fd, static_cast<off_t>(fd_.start), SEEK_SET);
}

int OpenSource::Open(const vs_pcl_source &source) {
    switch (source.kind) {
    case VS_PCL_SOURCE_PATH: {
        if (source.path == nullptr) return EINVAL;
        int fd;
        do fd = ::open(source.path, O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno;
        owned_ = fd;
        return OpenFd(fd);
    }
    case VS_PCL_SOURCE_FD: return source.fd < 0 ? EBADF : OpenFd(source.fd);
    case VS_PCL_SOURCE_MEMORY:
        if (source.data == nullptr && source.size != 0) return EINVAL;
        vs_host::InitMemoryFile(&memory_, source.data, source.size);
        file_ = &memory_.ops;
        return 0;
    case VS_PCL_SOURCE_HOST_FILE:
        if (source.file == nullptr) return EINVAL;
        file_ = source.file;
        return 0;
    }
    return EINVAL;
}

int OpenSource::OpenFd(int fd) {
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0) return errno == ESPIPE ? Spool(fd) : errno;
    vs_host::InitFdFile(&fd_, fd, start);
    file_ = &fd_.ops;
    return 0;
}

int OpenSource::Spool(int fd) {
    const int spool = UnnamedTemporaryFile();
    if (spool < 0) return errno;
    if (owned_ >= 0) ::close(owned_);
    owned_ = spool;
    char block[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        if (const int error = vs_host::WriteAll(spool, block, static_cast<size_t>(n))) return error;
    }
    vs_host::InitFdFile(&fd_, spool, 0);
    file_ = &fd_.ops;
    return 0;
}

size_t OpenSource::Head(unsigned char *bytes, size_t n) {
    if (file_ == &memory_.ops) {
        const size_t have = memory_.size < n ? static_cast<size_t>(memory_.size) : n;
        if (have != 0) std::memcpy(bytes, memory_.data, have);
        return have;
    }
    if (file_ == &fd_.ops) {
        const ssize_t got = vs_host::ReadAt(fd_.fd, bytes, n, static_cast<uint64_t>(fd_.start));
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    // The caller's file: read from its start, then put it back there.
    size_t have = 0;
    if (file_->seek(file_, VW_SEEK_SET, 0) == 0) {
        uint32_t count = 1;
        while (have < n && count != 0) {
            if (file_->read(file_, bytes + have, static_cast<uint32_t>(n - have), &count) != 0 ||
                count > n - have)
                break;
            have += count;
        }
    }
    file_->seek(file_, VW_SEEK_SET, 0);
    return have;
}

}  // namespace vs_host_library
