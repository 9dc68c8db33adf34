// Scratch files on Windows: an open file cannot lose its name, so it is
// opened to be deleted when closed, in the user's temporary folder; a
// positioned write is a seek and a write.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "scratch_file.h"

namespace vs_test {

int UnnamedFile() {
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "vsp", 0, path) == 0) {
        errno = EIO;
        return -1;
    }
    return _open(path, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY);
}

bool WriteAt(int fd, const void *data, size_t size, int64_t offset) {
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return false;
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const unsigned chunk = size > 1u << 30 ? 1u << 30 : static_cast<unsigned>(size);
        const int done = _write(fd, bytes, chunk);
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace vs_test
