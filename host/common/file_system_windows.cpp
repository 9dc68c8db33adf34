// Files by name on Windows: UTF-16 names, identity from the file's handle.
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "file_system.h"
#include "windows_system.h"

namespace vs_host {

const char *const kPathSeparators = "/\\";

size_t LastPartStart(std::string_view path) {
    const size_t separator = path.find_last_of(kPathSeparators);
    return separator == std::string_view::npos ? 0 : separator + 1;
}

namespace {

bool StatusOfHandle(HANDLE file, FileStatus *status) {
    BY_HANDLE_FILE_INFORMATION info;
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        // A pipe or a console: no index to compare.
        *status = FileStatus{};
        status->kind = type == FILE_TYPE_PIPE ? FileKind::Fifo : FileKind::Other;
        return true;
    }
    if (GetFileInformationByHandle(file, &info) == 0) {
        SetErrnoFromLastError();
        return false;
    }
    status->device = info.dwVolumeSerialNumber;
    status->inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::Link
                   : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileKind::Folder
                                                                               : FileKind::Regular;
    return true;
}

}  // namespace

bool StatusOf(const std::string &path, FileStatus *status, bool followLinks) {
    std::wstring wide;
    if (!WideName(path, &wide)) return false;
    // No access asked, and every sharing granted: only the status is read.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return false;
    }
    const bool known = StatusOfHandle(file, status);
    CloseHandle(file);
    return known;
}

bool StatusOfFd(int fd, FileStatus *status) {
    return StatusOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), status);
}

int OpenForReading(const char *path) {
    std::wstring wide;
    if (!WideName(path, &wide)) return -1;
    const int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // The C runtime refuses a folder as "permission denied"; callers tell
    // a folder by EISDIR, as they are told elsewhere.
    if (fd < 0 && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            errno = EISDIR;
    }
    return fd;
}

int MakeFolder(const std::string &path, mode_t) {
    std::wstring wide;
    if (!WideName(path, &wide)) return -1;
    if (CreateDirectoryW(wide.c_str(), nullptr) != 0) return 0;
    SetErrnoFromLastError();
    // A drive ("C:") or a share's root cannot be made, but stands.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        errno = EEXIST;
    return -1;
}

int RemoveName(const char *path) {
    std::wstring wide;
    if (!WideName(path, &wide)) return -1;
    if (DeleteFileW(wide.c_str()) != 0) return 0;
    SetErrnoFromLastError();
    return -1;
}

}  // namespace vs_host
