// Writing an output whole or not at all, on Windows: a hidden file beside
// the target, closed, then moved over it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "output_file.h"
#include "windows_system.h"

namespace {

void DeleteName(const std::string &path) {
    std::wstring wide;
    if (vs_host::WideName(path, &wide)) DeleteFileW(wide.c_str());
}

}  // namespace

int vs_pcl_output::Open(bool absentWhenLooked) {
    absent = absentWhenLooked;
    std::wstring wide;
    if (!vs_host::WideName(path, &wide)) return errno;
    const DWORD attributes = absent ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    // A read-only file is not replaced, as a file we may not write is not
    // on POSIX.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
    target = path;
    const size_t slash = target.find_last_of("/\\");
    dir = slash == std::string::npos ? "."
          : slash == 0               ? target.substr(0, 1)
                                     : target.substr(0, slash);
    base = slash == std::string::npos ? target : target.substr(slash + 1);
    fd = vs_host_library::OpenTemporary(dir, base, _O_WRONLY, 0666, false, &temp);
    if (fd < 0) return errno;
    kind = Kind::Named;
    return 0;
}

int vs_pcl_output::Commit() {
    if (kind == Kind::Named) {
        // The name appears, and the hidden one goes, while the caller's
        // handler holds off; after its signal nothing more is put in place.
        const vs_host_library::NamesEntered names(temp.hooks());
        if (!names.entered()) return EINTR;
        // Closed before the move, which then needs no sharing of ours.
        const int closing = fd;
        fd = -1;
        if (::_close(closing) != 0) return errno;
        std::wstring from, to;
        if (!vs_host::WideName(temp.path(), &from) || !vs_host::WideName(target, &to)) return errno;
        // Made new: moved only where nothing stands, never over a file.
        const bool moved =
            MoveFileExW(from.c_str(), to.c_str(), absent ? 0 : MOVEFILE_REPLACE_EXISTING) != 0;
        const int error = moved ? 0 : vs_host::SetErrnoFromLastError();
        if (!moved) DeleteFileW(from.c_str());
        temp.Forget();
        kind = Kind::Done;
        return error;
    }
    const int closing = fd;
    fd = -1;
    kind = Kind::Done;  // committed: nothing left to discard
    return closing >= 0 && ::_close(closing) != 0 ? errno : 0;
}

vs_pcl_output::~vs_pcl_output() {
    if (fd >= 0) ::_close(fd);
    if (!temp.path().empty()) {
        const vs_host_library::NamesEntered names(temp.hooks());
        DeleteName(temp.path());
        temp.Forget();
    }
}
