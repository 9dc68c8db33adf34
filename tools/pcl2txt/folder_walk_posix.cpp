// Walking a folder tree in name order, on POSIX: by descriptors, one open
// at a time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "folder_walk.h"

namespace pcl2txt {

namespace {

// One folder's names, read whole so that they can be sorted and the folder
// closed before its subfolders are opened (one descriptor at a time, however
// deep the tree): the names end to end, NUL after each, and where each
// starts; a folder of 100,000 files costs about 15 bytes a name.
struct Listing {
    std::string names;
    std::vector<uint32_t> starts;
    const char *at(size_t i) const { return names.c_str() + starts[i]; }
};

// Reads and sorts the names of the open folder `fd`, which it closes; 0
// or the errno.
int ReadListing(int fd, Listing *listing) {
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        listing->starts.push_back(static_cast<uint32_t>(listing->names.size()));
        listing->names.append(name, std::strlen(name) + 1);
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) return error;
    const char *names = listing->names.c_str();
    std::sort(listing->starts.begin(), listing->starts.end(),
              [names](uint32_t a, uint32_t b) { return std::strcmp(names + a, names + b) < 0; });
    return 0;
}

std::string Join(const std::string &a, const char *b) {
    return a.empty() ? std::string(b) : a.back() == '/' ? a + b : a + "/" + b;
}

// The walk holds one folder open at a time, whatever the depth: it enters a
// subfolder relative to the folder it is in, never following a link, and
// comes back up through "..", checked to be the folder it left, so that
// neither PATH_MAX nor a folder moved meanwhile takes it elsewhere.
class Walk {
public:
    Walk(const std::string &root, const FolderVisitor &visitor) : root_(root), visitor_(visitor) {}

    void Root() {
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            visitor_.unreadable(root_, errno);
            return;
        }
        const int at = Folder(fd, "");
        if (at >= 0) ::close(at);
    }

    size_t skipped() const { return skipped_; }

private:
    // Walks the open folder `fd` at `relative` below the root; answers the
    // descriptor it then stands in (fd, or the same folder opened again), or
    // -1 when it cannot come back to it.
    int Folder(int fd, const std::string &relative) {
        const std::string path = relative.empty() ? root_ : Join(root_, relative.c_str());
        struct stat self;
        Listing listing;
        const int listed = ::dup(fd);
        const int error =
            fstat(fd, &self) != 0 || listed < 0 ? errno : ReadListing(listed, &listing);
        if (error != 0) {
            visitor_.unreadable(path, error);
            return fd;
        }
        // Files as they come in name order; then the subfolders in name order.
        std::vector<uint32_t> folders;
        for (size_t i = 0; i < listing.starts.size(); ++i) {
            struct stat st;
            if (fstatat(fd, listing.at(i), &st, AT_SYMLINK_NOFOLLOW) != 0)
                visitor_.unreadable(Join(path, listing.at(i)), errno);
            else if (S_ISREG(st.st_mode))
                visitor_.file(Join(relative, listing.at(i)), st.st_dev, st.st_ino);
            else if (!S_ISDIR(st.st_mode))
                ++skipped_;
            else if (!visitor_.skipFolder(vs_host::StatusFrom(st)))
                folders.push_back(static_cast<uint32_t>(i));
        }
        for (const uint32_t i : folders) {
            const std::string below = Join(relative, listing.at(i));
            const int child = ::openat(fd, listing.at(i),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            if (child < 0) {
                visitor_.unreadable(Join(root_, below.c_str()), errno);
                continue;
            }
            ::close(fd);
            fd = Back(Folder(child, below), self);
            if (fd < 0) {
                // Moved meanwhile: the rest of it, and of the folders above,
                // is out of reach; told once, here.
                if (!lost_) visitor_.unreadable(path, ENOENT);
                lost_ = true;
                return -1;
            }
        }
        return fd;
    }

    // From the folder `child` (closed here) to its parent, which must be
    // the folder `parent` the walk left; -1 when it is not.
    static int Back(int child, const struct stat &parent) {
        if (child < 0) return -1;
        const int fd = ::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        ::close(child);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == parent.st_dev &&
            st.st_ino == parent.st_ino)
            return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    const std::string &root_;
    const FolderVisitor &visitor_;
    size_t skipped_ = 0;
    bool lost_ = false;  // the walk could not come back up
};

// Enters the folders of `relative` one from the other, from the open
// folder `at` (closed here), following no link, and making each first with
// mode *make when `make` is given.  The last folder's descriptor, or -1
// with errno: ELOOP for a link, or anything else that is not a folder, on
// the way.
int EnterFolders(int at, const std::string &relative, const mode_t *make) {
    for (size_t begin = 0; begin < relative.size() && at >= 0;) {
        size_t end = relative.find('/', begin);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty()) continue;
        int next = -1;
        if (make == nullptr || ::mkdirat(at, part.c_str(), *make) == 0 || errno == EEXIST) {
            next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOTDIR) errno = ELOOP;
        }
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

}  // namespace

int MakeFoldersBelow(const std::string &top, const std::string &relative, mode_t mode) {
    const int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int last = at < 0 ? -1 : EnterFolders(at, relative, &mode);
    if (last < 0) return errno;
    ::close(last);
    return 0;
}

int OpenFound(const std::string &folder, const std::string &below, uint64_t device, uint64_t inode,
              bool *replaced) {
    *replaced = false;
    int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const size_t slash = below.rfind('/');
    if (slash != std::string::npos && at >= 0)
        at = EnterFolders(at, below.substr(0, slash), nullptr);
    int fd = -1;
    if (at >= 0) {
        // Without waiting, in case it is a FIFO now.
        const std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
        fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const int error = errno;
        ::close(at);
        errno = error;
    }
    if (fd < 0) {
        *replaced = errno == ELOOP || errno == ENOTDIR;  // a link where the walk saw none
        return -1;
    }
    struct stat st;
    *replaced =
        fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != device || st.st_ino != inode;
    if (*replaced) {
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

size_t WalkFolder(const std::string &root, const FolderVisitor &visitor) {
    Walk walk(root, visitor);
    walk.Root();
    return walk.skipped();
}

}  // namespace pcl2txt
