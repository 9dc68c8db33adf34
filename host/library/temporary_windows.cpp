// Making temporary files on Windows, which has no unnamed files: each is
// made under a hidden name, open so that it may be renamed over its target
// or deleted while open.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "temporary.h"
#include "windows_system.h"

namespace vs_host_library {

const size_t kLongestName = 255;  // UTF-16 units, which UTF-8 bytes never undercount

std::string TemporaryDir() {
    const char *dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir != '\0') return dir;
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, path);
    if (n == 0 || n > MAX_PATH) return ".";
    if (path[n - 1] == L'\\') path[n - 1] = L'\0';  // the folder, as /tmp is named
    return vs_host::Utf8Name(path);
}

int OpenUnnamed(const std::string &, int, mode_t) {
    errno = EOPNOTSUPP;
    return -1;
}

int CreateNew(const std::string &path, int access, mode_t) {
    std::wstring wide;
    if (!vs_host::WideName(path, &wide)) return -1;
    const DWORD rights = DELETE | (access == O_RDWR ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE);
    const HANDLE file =
        CreateFileW(wide.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        vs_host::SetErrnoFromLastError();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), access | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        DeleteFileW(wide.c_str());
        errno = EMFILE;
    }
    return fd;
}

void RemoveName(const std::string &path, int fd) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone) != 0) return;
    // Where the mark is refused, the name goes now if it can.
    std::wstring wide;
    if (vs_host::WideName(path, &wide)) DeleteFileW(wide.c_str());
}

}  // namespace vs_host_library
