// Full reads and writes on Windows: the C runtime's descriptors, read at an
// offset through their handles.
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "full_io.h"
#include "windows_system.h"

namespace vs_host {

namespace {

// The most one call moves: the runtime's counts are 32-bit.
constexpr size_t kLargestCall = size_t{1} << 30;

}  // namespace

int WriteAll(int fd, const char *data, size_t n) {
    while (n > 0) {
        const int done = ::_write(fd, data, static_cast<unsigned>(std::min(n, kLargestCall)));
        if (done == 0) return EIO;
        if (done < 0) {
            // The runtime calls a pipe whose reader has gone an invalid
            // argument; its callers tell that case by EPIPE.
            return ErrnoOf(static_cast<DWORD>(_doserrno)) == EPIPE ? EPIPE : errno;
        }
        data += done;
        n -= static_cast<size_t>(done);
    }
    return 0;
}

ssize_t ReadAt(int fd, void *buffer, size_t size, uint64_t offset) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A read at an offset moves a synchronous handle's position, which
    // pread does not: it is put back, for the descriptor's own reads.
    LARGE_INTEGER before{};
    const bool known = SetFilePointerEx(handle, LARGE_INTEGER{}, &before, FILE_CURRENT) != 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read =
        ReadFile(handle, buffer, static_cast<DWORD>(std::min(size, kLargestCall)), &got, &at) != 0;
    const DWORD error = read ? ERROR_SUCCESS : GetLastError();
    if (known) SetFilePointerEx(handle, before, nullptr, FILE_BEGIN);
    if (read || error == ERROR_HANDLE_EOF) return static_cast<ssize_t>(got);
    errno = ErrnoOf(error);
    return -1;
}

}  // namespace vs_host
