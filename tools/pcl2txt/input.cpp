// Opening inputs, spooling those that cannot be repositioned.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "output.h"
#include "temp_files.h"

namespace pcl2txt {

namespace {

// Copies everything from `from` into a new unlinked file; its fd, or -1
// with errno set.
int Spool(int from) {
    const int to = OpenUnlinked(TemporaryDir());
    if (to < 0) return -1;
    std::vector<char> block(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        int error = n < 0 ? errno : 0;
        if (n > 0) error = WriteAll(to, block.data(), static_cast<size_t>(n));
        if (error != 0) {
            ::close(to);
            errno = error;
            return -1;
        }
        if (n == 0) return to;
    }
}

}  // namespace

Input::Input(const std::string &name) {
    const bool standardInput = name == "-";
    int fd = standardInput ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    owned_ = !standardInput;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) != 0) {
        error_ = errno;
    } else if (fd >= 0 && S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
    } else if (fd >= 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        const int spooled = Spool(fd);
        if (spooled < 0) {
            error_ = errno;
            spooling_ = true;
        }
        if (owned_) ::close(fd);
        fd = spooled;
        owned_ = true;
    } else if (fd < 0) {
        error_ = errno;
    }
    if (error_ != 0) {
        if (fd >= 0 && owned_) ::close(fd);
        return;
    }
    fd_ = fd;
    vs_host::InitFdFile(&file_, fd_);
}

std::string Input::ErrorText() const {
    const std::string cause = std::strerror(error_);
    return spooling_ ? "cannot spool to " + TemporaryDir() + ": " + cause : cause;
}

Input::~Input() {
    if (fd_ >= 0 && owned_) ::close(fd_);
}

size_t Input::Head(unsigned char *bytes, size_t n) const {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ReadAt(fd_, bytes + got, n - got, got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

}  // namespace pcl2txt
