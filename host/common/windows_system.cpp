// Names and error codes for the Windows implementations.
#include "windows_system.h"

#include <cerrno>

namespace vs_host {

namespace {

// One row of the table that ErrnoOf searches from the top. Several Windows codes share an errno,
// so the mapping cannot be turned round.
struct ErrorMatch {
    DWORD windows;
    int errnoValue;
};

// The errors our file operations meet, each as POSIX names the same case.
constexpr ErrorMatch kErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_MOD_NOT_FOUND, ENOENT},
    {ERROR_BAD_EXE_FORMAT, ENOEXEC},
};

}  // namespace

bool WideName(const std::string &utf8, std::wstring *wide) {
    wide->clear();
    // MultiByteToWideChar fails on a length of 0, so an empty name is answered here.
    if (utf8.empty()) return true;
    const int size = static_cast<int>(utf8.size());
    // This call only measures. With an explicit size the count includes no NUL, and
    // MB_ERR_INVALID_CHARS makes malformed bytes return 0 where they would otherwise be replaced.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) {
        errno = EILSEQ;
        return false;
    }
    wide->resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &(*wide)[0], n);
    return true;
}

std::string Utf8Name(const wchar_t *wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The length of -1 makes the count include the NUL, so 1 is an empty name and 0 a failure;
    // both give "". A name of three ASCII letters gives 4, and three bytes after the pop.
    if (n <= 1) return "";
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, nullptr, nullptr);
    utf8.pop_back();  // the NUL
    return utf8;
}

int ErrnoOf(DWORD error) {
    for (const ErrorMatch &match : kErrors)
        if (match.windows == error) return match.errnoValue;
    return EIO;
}

// Call it straight after the failing Windows call, before another one replaces the thread's last
// error.
int SetErrnoFromLastError() { return errno = ErrnoOf(GetLastError()); }

}  // namespace vs_host
