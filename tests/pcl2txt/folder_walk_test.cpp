// Walking a folder tree for -r: a folder's files in byte order of their
// names, then its subfolders the same way; links, FIFOs and the skipped
// folder passed by and counted.
#include "folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct WalkCase {
    const char *what;
    // What the tree holds, one entry each: "f PATH" a file, "d PATH" a
    // folder, "l PATH" a link to ".", "p PATH" a FIFO, "s PATH" the
    // folder the walk is told to skip.
    std::vector<std::string> tree;
    std::string found;  // the files found, in order, comma-separated
    size_t skipped;
};
void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.what; }

const WalkCase kWalkCases[] = {
    {"FilesBeforeFolders", {"d c", "f c/x", "f b", "f a"}, "a,b,c/x", 0},
    {"ByteOrderOfNames", {"f a", "f B", "f _", "f 10", "f 9"}, "10,9,B,_,a", 0},
    {"NestedFolders", {"d a", "d a/b", "f a/b/y", "f a/z", "d b", "f b/x"}, "a/z,a/b/y,b/x", 0},
    {"EmptyFolders", {"d a", "d a/b", "f c"}, "c", 0},
    {"LinksAndFifosCounted", {"f a", "l link", "p fifo", "d d", "l d/loop"}, "a", 3},
    {"SkippedFolderNotWalked", {"f a", "s out", "f out/old.txt", "f z"}, "a,z", 0},
};

class WalkFolderCase : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkFolderCase, FindsEveryRegularFileInOrder) {
    const WalkCase &c = GetParam();
    std::string root = ::testing::TempDir() + "walkXXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    vs_host::FileStatus skip;
    for (const std::string &entry : c.tree) {
        const std::string path = root + "/" + entry.substr(2);
        switch (entry[0]) {
        case 'f': std::ofstream(path) << ";1,\n"; break;
        case 'd': ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; break;
        case 's':
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
            ASSERT_TRUE(vs_host::StatusOf(path, &skip));
            break;
        case 'l': ASSERT_EQ(symlink(".", path.c_str()), 0) << path; break;
        case 'p': ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
        }
    }
    std::string found;
    pcl2txt::FolderVisitor visitor;
    visitor.file = [&](const std::string &relative, uint64_t, uint64_t) {
        found += (found.empty() ? "" : ",") + relative;
    };
    visitor.unreadable = [&](const std::string &path, int) {
        ADD_FAILURE() << "unreadable " << path;
    };
    visitor.skipFolder = [&](const vs_host::FileStatus &st) { return st.SameFile(skip); };
    EXPECT_EQ(pcl2txt::WalkFolder(root, visitor), c.skipped);
    EXPECT_EQ(found, c.found);
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(FolderWalk, WalkFolderCase, ::testing::ValuesIn(kWalkCases),
                         [](const auto &c) { return std::string(c.param.what); });

}  // namespace
