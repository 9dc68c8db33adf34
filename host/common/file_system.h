// Files by their UTF-8 names, as the host library and pcl2txt both meet
// them: opened for reading, their kind and identity, removed.  One
// implementation per system (file_system_posix.cpp, file_system_windows.cpp):
// on Windows a name goes to the W functions as UTF-16, and a file's
// identity is its volume serial and file index.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vs_host {

// What separates a path's parts: "/", and on Windows "\" too.
extern const char *const kPathSeparators;

// Where the last part of `path` begins: just past its last separator, or
// at 0 where it has none.  pcl2txt asks it of every input's name, and a
// search for any of a set of separators costs a call a character.
size_t LastPartStart(std::string_view path);

enum class FileKind { Regular, Folder, Fifo, Link, Other };

struct FileStatus {
    uint64_t device = 0;  // the volume serial on Windows
    uint64_t inode = 0;   // the file index on Windows
    FileKind kind = FileKind::Other;
    bool SameFile(const FileStatus &other) const {
        return device == other.device && inode == other.inode;
    }
};

// The file at `path`, links followed unless `followLinks` is false; false
// with errno when there is none or it cannot be looked at.
bool StatusOf(const std::string &path, FileStatus *status, bool followLinks = true);
// The file open at fd; false with errno.
bool StatusOfFd(int fd, FileStatus *status);
// A POSIX status as ours (POSIX builds only).
FileStatus StatusFrom(const struct stat &st);

// The file at `path` open for reading (in binary on Windows, and not
// inherited); -1 with errno.  A FIFO's open waits for its writer, as cat's
// does.
int OpenForReading(const char *path);

// Makes the folder `path` with `mode` (less the umask; on Windows the
// parent's rights); 0, or -1 with errno, EEXIST when a folder stands there.
int MakeFolder(const std::string &path, mode_t mode);

// Removes the name; safe in a POSIX signal handler.  0 or -1 with errno.
int RemoveName(const char *path);

}  // namespace vs_host
