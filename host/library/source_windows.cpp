// Opening and reading a source on Windows: by its UTF-16 name, in binary.
// A pipe's read blocks, with no way to look at `interrupted` meanwhile;
// it is looked at between reads.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "source_system.h"
#include "windows_system.h"

namespace vs_host_library {

int OpenForReading(const char *path) {
    std::wstring wide;
    if (!vs_host::WideName(path, &wide)) return -1;
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

ssize_t ReadStream(int fd, void *buffer, size_t size, const std::atomic<bool> *interrupted) {
    if (interrupted != nullptr && interrupted->load()) {
        errno = EINTR;
        return -1;
    }
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

}  // namespace vs_host_library
