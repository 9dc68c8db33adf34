// Walking a folder tree for -r: every regular file under a folder, as
// ls -R lists them: a folder's files in name order (byte order, as LC_ALL=C
// sorts), then each of its subfolders in name order, walked the same way.  Symlinks inside the tree
// are not followed, as grep -r does not: they, FIFOs, devices and sockets are counted as skipped.
// A subfolder that cannot be read is reported and the walk goes on.  One
// implementation per system (folder_walk_posix.cpp, folder_walk_windows.cpp):
// on Windows a reparse point (a link or junction) is what is not followed,
// and a found file is checked by its identity alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "file_system.h"

namespace pcl2txt {

struct FolderVisitor {
    // A regular file: its path below the root ("2019/a.pcl") and identity.
    std::function<void(const std::string &relative, uint64_t device, uint64_t inode)> file;
    // A folder (the root, or one below it) that could not be read.
    std::function<void(const std::string &path, int error)> unreadable;
    // A folder that is not walked (the output folder, found inside the tree).
    std::function<bool(const vs_host::FileStatus &folder)> skipFolder;
};

// Walks `root` (a folder's path, as given); the count of entries skipped.
size_t WalkFolder(const std::string &root, const FolderVisitor &visitor);

// Makes the folders of `relative` ("2019/june") below the folder `top`,
// which exists, following no link on the way: an archive's member lands
// inside the -d folder whatever links stand in it, and nothing is made
// outside it first.  0, ELOOP for a link (or anything not a folder) on the
// way, or the errno.
int MakeFoldersBelow(const std::string &top, const std::string &relative, mode_t mode);

// Opens the regular file the walk found at `below` under `folder`, entered
// part by part with no link followed, for reading: its descriptor, or -1
// with errno.  *replaced (with -1) when it is no longer the file the walk
// saw: a link, or another file, is there now.
int OpenFound(const std::string &folder, const std::string &below, uint64_t device, uint64_t inode,
              bool *replaced);

}  // namespace pcl2txt
