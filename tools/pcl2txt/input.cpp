// Opening inputs.
#include "input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pcl2txt {

Input::Input(const std::string &name) {
    if (name == "-") {
        fd_ = 0;
        return;
    }
    do fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) error_ = errno;
    owned_ = fd_ >= 0;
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

Input::~Input() {
    if (owned_) ::close(fd_);
}

}  // namespace pcl2txt
