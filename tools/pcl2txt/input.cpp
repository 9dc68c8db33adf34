// Opening inputs.
#include "input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archives.h"
#include "file_system.h"
#include "folder_walk.h"
#include "full_io.h"

namespace pcl2txt {

Input::Input(const Document &document) {
    const std::string &name = document.input;
    if (name == "-") {
        // Standard input is borrowed: owned_ stays false, so the destructor leaves it open.
        fd_ = 0;
        return;
    }
    if (document.below.empty()) {
        fd_ = vs_host::OpenForReading(name.c_str());
        if (fd_ < 0) error_ = errno;
        owned_ = fd_ >= 0;
        return;
    }
    fd_ = OpenFound(document.folder, document.below, document.device, document.inode, &replaced_);
    // A replaced file leaves error_ at 0, so a caller that checks only error() would take the
    // input for opened while fd_ is -1.
    if (fd_ < 0 && !replaced_) error_ = errno;
    owned_ = fd_ >= 0;
}

// The descriptor decides: with fd 0 or above the input owns it and `bytes` is dropped, otherwise
// the bytes are kept here, even when empty.
Input::Input(std::string bytes, int fd) : fd_(fd), owned_(fd >= 0), inMemory_(fd < 0) {
    if (inMemory_) bytes_ = std::move(bytes);
}

vs_pcl_source Input::source() const {
    vs_pcl_source source{};
    if (inMemory_) {
        source.kind = VS_PCL_SOURCE_MEMORY;
        // Points into bytes_, so this input must outlive the source it hands out.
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
        // Reads at the current position without moving it, so the later conversion still starts at
        // the same byte. A pipe has no position: lseek fails and the answer is false with nothing
        // consumed.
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
    vs_host::FileStatus st;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || !vs_host::StatusOfFd(fd_, &st) || st.kind != vs_host::FileKind::Regular)
        return false;
    char block[64 * 1024];
    // Starts where the descriptor stands, not at 0: at position 100 of a 100,100-byte file, `take`
    // gets 65,536 bytes, then 34,464, and the next read gives 0 and ends the loop.
    for (uint64_t offset = static_cast<uint64_t>(at);;) {
        const ssize_t got = vs_host::ReadAt(fd_, block, sizeof block, offset);
        // The blocks before the failure have already been handed to `take`, so on false with
        // *error set the caller holds only a part.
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
