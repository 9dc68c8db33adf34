// Walking a folder tree in name order, on Windows: by paths, listed with
// FindFirstFileEx, reparse points (links, junctions) skipped.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "folder_walk.h"
#include "windows_system.h"

namespace pcl2txt {

namespace {

using vs_host::FileKind;
using vs_host::FileStatus;

// One listed name with the attributes the listing itself gave, so that Walk::Folder can tell a
// reparse point without asking about the entry again.
struct Entry {
    std::string name;  // UTF-8, sorted by its bytes
    DWORD attributes;
};

// The entries of the folder `path`, in name order; 0 or the errno.
int ReadListing(const std::string &path, std::vector<Entry> *entries) {
    std::wstring pattern;
    // The listing call takes a search pattern, not a folder, so a folder "in" is listed as "in\*".
    if (!vs_host::WideName(path + "\\*", &pattern)) return errno;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return vs_host::SetErrnoFromLastError();
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries->push_back({vs_host::Utf8Name(found.cFileName), found.dwFileAttributes});
    } while (FindNextFileW(find, &found) != 0);
    // FindNextFileW answers 0 both at the end and on a failure, and only the last error tells them
    // apart. It is read before FindClose, which may overwrite it.
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) return vs_host::ErrnoOf(error);
    // std::string compares as unsigned bytes, so "B.pcl" comes before "a.pcl" and names beyond
    // ASCII come last, whatever order the file system lists them in.
    std::sort(entries->begin(), entries->end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return 0;
}

// Puts "/" between the parts unless `a` is empty or already ends in either separator: "" and
// "a.pcl" give "a.pcl", "2019" and "a.pcl" give "2019/a.pcl", "C:\" and "in" give "C:\in".
std::string Join(const std::string &a, const std::string &b) {
    return a.empty() ? b : a.find_last_of("/\\") == a.size() - 1 ? a + b : a + "/" + b;
}

// Holds references to the root and the visitor, so both must outlive it, as they do within
// WalkFolder; the skipped count adds up over the whole recursion.
class Walk {
public:
    Walk(const std::string &root, const FolderVisitor &visitor) : root_(root), visitor_(visitor) {}

    // Lists one folder whole, with its find handle closed again, before any subfolder is entered,
    // so no handles pile up with depth. A folder that fails partway through its listing is
    // reported and none of its entries are visited.
    void Folder(const std::string &relative) {
        const std::string path = relative.empty() ? root_ : Join(root_, relative);
        std::vector<Entry> entries;
        if (const int error = ReadListing(path, &entries)) {
            visitor_.unreadable(path, error);
            return;
        }
        // Files as they come in name order; then the subfolders in name order.
        std::vector<std::string> folders;
        for (const Entry &entry : entries) {
            const std::string below = Join(relative, entry.name);
            FileStatus st;
            // Tested before the status is asked for, so a link is counted as skipped whatever it
            // points to, even nothing.
            if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                ++skipped_;
            else if (!vs_host::StatusOf(Join(path, entry.name), &st))
                visitor_.unreadable(Join(path, entry.name), errno);
            else if (st.kind == FileKind::Regular)
                visitor_.file(below, st.device, st.inode);
            else if (st.kind != FileKind::Folder)
                ++skipped_;
            else if (!visitor_.skipFolder(st))
                folders.push_back(below);
        }
        // These paths already start at the root, so each is passed on as it is. With "b.pcl" and
        // "a/x.pcl" in the tree, "b.pcl" is visited first.
        for (const std::string &below : folders) Folder(below);
    }

    size_t skipped() const { return skipped_; }

private:
    const std::string &root_;
    const FolderVisitor &visitor_;
    size_t skipped_ = 0;
};

}  // namespace

int MakeFoldersBelow(const std::string &top, const std::string &relative, mode_t mode) {
    std::string at = top;
    for (size_t begin = 0; begin < relative.size();) {
        size_t end = relative.find_first_of(vs_host::kPathSeparators, begin);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty()) continue;
        at = Join(at, part);
        // A folder that already exists is fine, but EEXIST may also mean a file or a link, so the
        // status below decides before anything is made under it.
        if (vs_host::MakeFolder(at, mode) != 0 && errno != EEXIST) return errno;
        FileStatus st;
        if (!vs_host::StatusOf(at, &st, false)) return errno;
        if (st.kind != FileKind::Folder) return ELOOP;
    }
    return 0;
}

int OpenFound(const std::string &folder, const std::string &below, uint64_t device, uint64_t inode,
              bool *replaced) {
    // Opened first and checked through the descriptor, so the identity compared is that of the
    // file that will be read. When the open fails, *replaced stays false and the caller goes by
    // errno.
    const int fd = vs_host::OpenForReading(Join(folder, below).c_str());
    FileStatus st;
    *replaced = fd >= 0 && (!vs_host::StatusOfFd(fd, &st) || st.kind != FileKind::Regular ||
                            st.device != device || st.inode != inode);
    if (*replaced) {
        ::_close(fd);
        return -1;
    }
    return fd;
}

size_t WalkFolder(const std::string &root, const FolderVisitor &visitor) {
    Walk walk(root, visitor);
    walk.Folder("");
    return walk.skipped();
}

}  // namespace pcl2txt
