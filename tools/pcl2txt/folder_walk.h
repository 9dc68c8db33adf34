// Walking a folder tree for -r: every regular file under a folder, as
// ls -R lists them: a folder's files in name order (byte order, as LC_ALL=C
// sorts), then each of its subfolders in name order, walked the same way.  Symlinks inside the tree
// are not followed, as grep -r does not: they, FIFOs, devices and sockets are counted as skipped.
// A subfolder that cannot be read is reported and the walk goes on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace pcl2txt {

struct FolderVisitor {
    // A regular file: its path below the root ("2019/a.pcl") and identity.
    std::function<void(const std::string &relative, dev_t device, ino_t inode)> file;
    // A folder (the root, or one below it) that could not be read.
    std::function<void(const std::string &path, int error)> unreadable;
    // A folder that is not walked (the output folder, found inside the tree).
    std::function<bool(const struct stat &st)> skipFolder;
};

// Walks `root` (a folder's path, as given); the count of entries skipped.
size_t WalkFolder(const std::string &root, const FolderVisitor &visitor);

// Enters the folders of `relative` ("2019/june") one from the other, from
// the open folder `at` (closed here), following no link, and making each
// first with mode *make when `make` is given.  The last folder's
// descriptor, or -1 with errno: ELOOP for a link, or anything else that is
// not a folder, on the way.
int EnterFolders(int at, const std::string &relative, const mode_t *make);

// Opens the regular file the walk found at `below` under `folder`, entered
// part by part with no link followed, for reading: its descriptor, or -1
// with errno.  *replaced (with -1) when it is no longer the file the walk
// saw: a link, or another file, is there now.
int OpenFound(const std::string &folder, const std::string &below, dev_t device, ino_t inode,
              bool *replaced);

}  // namespace pcl2txt
