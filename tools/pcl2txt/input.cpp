// Opening inputs: spooling those that cannot be repositioned, and reading
// only the start of any input when recognition is all that is asked.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "full_io.h"
#include "quote.h"
#include "temp_files.h"

namespace pcl2txt {

using vs_host::ReadAt;
using vs_host::WriteAll;

namespace {

// read that is not cut short by a signal: the count, 0 at the end, or -1
// with errno.
ssize_t ReadSome(int fd, void *buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Copies everything from `from` into a new unlinked file; its fd, or -1
// with errno set and *tempFailed telling whether the temporary file failed
// (else reading `from` did).
int Spool(int from, bool *tempFailed) {
    *tempFailed = true;
    const int to = OpenUnlinked(TemporaryDir());
    if (to < 0) return -1;
    std::vector<char> block(256 * 1024);
    for (;;) {
        const ssize_t n = ReadSome(from, block.data(), block.size());
        *tempFailed = n >= 0;
        int error = n < 0 ? errno : 0;
        if (n > 0) error = WriteAll(to, block.data(), static_cast<size_t>(n));
        if (error != 0) {
            ::close(to);
            errno = error;
            return -1;
        }
        if (n == 0) break;
    }
    // The library reads a descriptor from where it stands.
    if (::lseek(to, 0, SEEK_SET) != 0) {
        const int error = errno;
        ::close(to);
        errno = error;
        return -1;
    }
    return to;
}

// Up to `limit` bytes of the input into *bytes: with pread from `offset`
// when `positioned`, else as they come.  0 or the errno.
int ReadUpTo(int fd, bool positioned, uint64_t offset, size_t limit, std::string *bytes) {
    bytes->resize(limit);
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = positioned ? ReadAt(fd, &(*bytes)[got], limit - got, offset + got)
                                     : ReadSome(fd, &(*bytes)[got], limit - got);
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes->resize(got);
    return 0;
}

}  // namespace

Input::Input(const std::string &name, Mode mode) {
    const bool standardInput = name == "-";
    int fd = standardInput ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    owned_ = !standardInput;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        error_ = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
    } else {
        const bool positioned = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
        if (positioned && standardInput) {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            start_ = at > 0 ? static_cast<uint64_t>(at) : 0;
        }
        if (mode == Mode::Detect) {
            error_ = ReadUpTo(fd, positioned, start_, kRecognitionBytes + 1, &recognized_);
            inMemory_ = error_ == 0;
            start_ = 0;
        } else if (!positioned) {
            const int spooled = Spool(fd, &spooling_);
            if (spooled < 0) error_ = errno;
            if (owned_) ::close(fd);
            fd = spooled;
            owned_ = true;
        }
    }
    if (error_ != 0 || inMemory_) {
        if (fd >= 0 && owned_) ::close(fd);
        return;
    }
    fd_ = fd;
}

Input::Input(std::string bytes, int fd) : fd_(fd), owned_(true), inMemory_(fd < 0) {
    if (inMemory_) recognized_ = std::move(bytes);
}

vs_pcl_source Input::source() const {
    vs_pcl_source source{};
    if (inMemory_) {
        source.kind = VS_PCL_SOURCE_MEMORY;
        source.data = recognized_.data();
        source.size = recognized_.size();
    } else {
        source.kind = VS_PCL_SOURCE_FD;
        source.fd = fd_;
    }
    return source;
}

std::string Input::ErrorText() const {
    const std::string cause = std::strerror(error_);
    if (!spooling_) return cause;
    return "cannot spool to " + QuotedName(TemporaryDir()) + " (TMPDIR): " + cause;
}

Input::~Input() {
    if (fd_ >= 0 && owned_) ::close(fd_);
}

}  // namespace pcl2txt
