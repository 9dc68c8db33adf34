// libvs_pcl_host's output files through its C API: vs_pcl_convert_to_path
// and vs_pcl_output_open, _fd, _commit and _discard.  An output is the
// source refused; a failure leaves the old file as it was and nothing new;
// a success replaces the file keeping its mode, owner and group; a device
// is written in place; a new output never replaces a file that appeared;
// and every temporary name is made and gone through the name hooks.
//
// The output_file_no_tmpfile registration runs every case again under the
// fault preload with unnamed files refused, so that outputs are written
// under hidden names beside them: then too, none may be left.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_api.h"
#include "vs_pcl/vs_pcl_host.h"

namespace {

using namespace vs_test;

const std::string kLetterBytes = ReadFile(VS_PCL_SOURCE_DIR "/examples/letter.pcl");
const std::string kLetterText = ReadFile(VS_PCL_SOURCE_DIR "/tests/fixtures/golden/letter.txt");
const std::string kOldBytes = "the old file, which must stand\n";

// A folder holding the letter as "letter.pcl", where the outputs go.
struct OutputFolder {
    ScratchDir dir;
    const std::string letter = dir / "letter.pcl";
    explicit OutputFolder(const std::string &base = VS_PCL_SCRATCH_BASE) : dir(base) {
        WriteFile(letter, kLetterBytes);
    }
    // A file that stands where an output goes.
    std::string Old(const std::string &name, mode_t mode = 0644) const {
        const std::string path = dir / name;
        WriteFile(path, kOldBytes);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
};

mode_t ModeOf(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The output at the path is the source, through whatever name: refused
// before anything is made, the source's bytes as they were.
TEST(OutputFile, SameFileIsRefused) {
    const OutputFolder folder;
    const std::string link = folder.dir / "link.txt";
    const std::string hard = folder.dir / "hard.txt";
    ASSERT_EQ(::symlink("letter.pcl", link.c_str()), 0);
    ASSERT_EQ(::link(folder.letter.c_str(), hard.c_str()), 0);
    const int fd = ::open(folder.letter.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const struct {
        const char *name;
        vs_pcl_source source;
        std::string output;
    } kCases[] = {
        {"the same path", Path(folder.letter.c_str()), folder.letter},
        {"a symlink to the source", Path(folder.letter.c_str()), link},
        {"a hard link of the source", Path(folder.letter.c_str()), hard},
        {"the source through a symlink", Path(link.c_str()), folder.letter},
        {"the source as a descriptor", Descriptor(fd), hard},
    };
    const std::vector<std::string> names = folder.dir.Names();
    Converter conv;
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &row.source, row.output.c_str()),
                  VS_PCL_INVALID_ARGUMENT);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_INVALID_ARGUMENT_SAME_FILE);
        vs_pcl_output *output = reinterpret_cast<vs_pcl_output *>(&conv);
        EXPECT_EQ(vs_pcl_output_open(conv.c, row.output.c_str(), &row.source, 0, &output),
                  VS_PCL_INVALID_ARGUMENT);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_INVALID_ARGUMENT_SAME_FILE);
        EXPECT_EQ(output, nullptr);
        EXPECT_EQ(ReadFile(folder.letter), kLetterBytes);
        EXPECT_EQ(folder.dir.Names(), names);
    }
    ::close(fd);
}

// A conversion that fails, whatever the cause, leaves the old file as it
// was, or no file where there was none, and nothing else in the folder.
TEST(OutputFile, FailedConversionLeavesTheOldFile) {
    const OutputFolder folder;
    const std::string notLetter = "no header here\n";
    VwHostFile unreadable{};  // every read fails, as on a bad disk
    unreadable.read = [](VwHostFile *, void *, uint32_t, uint32_t *) { return 1; };
    unreadable.seek = [](VwHostFile *, int32_t, uint32_t) { return 0; };
    unreadable.tell = [](VwHostFile *, uint32_t *at) {
        *at = 0;
        return 0;
    };
    unreadable.query = [](VwHostFile *, int32_t, uintptr_t) { return 1; };
    const struct {
        const char *name;
        vs_pcl_source source;
        int extended;
    } kCases[] = {
        {"not a letter", Memory(notLetter), VS_PCL_NOT_LETTER},
        {"an unreadable source", HostFile(&unreadable), VS_PCL_IO_ERROR_READ},
        {"a missing source", Path("/nonexistent/letter.pcl"), VS_PCL_IO_ERROR_OPEN},
        {"a folder as the source", Path(folder.dir.path().c_str()), VS_PCL_IO_ERROR_OPEN},
    };
    Converter conv;
    for (const auto &row : kCases) {
        for (const bool old : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (old ? ", over an old file" : ", a new file"));
            const std::string output = old ? folder.Old("old.txt", 0640) : folder.dir / "new.txt";
            const std::vector<std::string> names = folder.dir.Names();
            EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &row.source, output.c_str()),
                      VS_PCL_PRIMARY(row.extended));
            EXPECT_EQ(vs_pcl_extended_result(conv.c), row.extended) << vs_pcl_message(conv.c);
            if (old) {
                EXPECT_EQ(ReadFile(output), kOldBytes);
                EXPECT_EQ(ModeOf(output) & 07777, 0640u);
            }
            EXPECT_EQ(folder.dir.Names(), names);
        }
    }
}

// The complete text replaces a file, which keeps its mode whatever the
// umask; a new file's mode is 0666 less the umask.  Nothing else is left.
TEST(OutputFile, ReplacedFileKeepsItsMode) {
    const OutputFolder folder;
    const vs_pcl_source source = Path(folder.letter.c_str());
    const mode_t umaskBefore = ::umask(027);
    Converter conv;
    for (const mode_t mode : {0640, 0604, 0700, 0666}) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
        const std::string output = folder.Old("old.txt", mode);
        EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, output.c_str()), VS_PCL_OK)
            << vs_pcl_message(conv.c);
        EXPECT_EQ(ReadFile(output), kLetterText);
        EXPECT_EQ(ModeOf(output) & 07777, mode);
        EXPECT_TRUE(S_ISREG(ModeOf(output)));
    }
    const std::string made = folder.dir / "new.txt";
    EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, made.c_str()), VS_PCL_OK);
    EXPECT_EQ(ReadFile(made), kLetterText);
    EXPECT_EQ(ModeOf(made) & 07777, 0640u);
    ::umask(umaskBefore);
    EXPECT_EQ(folder.dir.Names(), (std::vector<std::string>{"letter.pcl", "new.txt", "old.txt"}));
}

// Through a symlink the link's target is replaced and the link stays.
TEST(OutputFile, SymlinkedOutputReplacesItsTarget) {
    const OutputFolder folder;
    const std::string target = folder.Old("target.txt");
    const std::string link = folder.dir / "link.txt";
    ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);
    const vs_pcl_source source = Path(folder.letter.c_str());
    Converter conv;
    EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, link.c_str()), VS_PCL_OK)
        << vs_pcl_message(conv.c);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(target), kLetterText);
    EXPECT_EQ(folder.dir.Names(),
              (std::vector<std::string>{"letter.pcl", "link.txt", "target.txt"}));
}

// A replaced file keeps its owner and group where the caller may give
// them: as root both; as another user, of a file someone else owns, the
// group alone, when the user is in it.  Run as root, the user in a child.
TEST(OutputFile, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
    // Where other users reach it, whatever the build folder's parents
    // allow; the module is loaded before the child becomes the user, since
    // a private build folder keeps it out of the user's reach.
    OutputFolder folder("/tmp");
    ASSERT_EQ(::chmod(folder.dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.letter.c_str(), 0644), 0);
    constexpr uid_t kUser = 4321, kOther = 4322;
    constexpr gid_t kUserGroup = 4321, kSharedGroup = 1;  // not root's primary group
    const struct {
        const char *name;
        uid_t owner;
        gid_t group;
        bool asUser;  // replaced by kUser, in kSharedGroup too
        uid_t newOwner;
        gid_t newGroup;
    } kCases[] = {
        {"root, only the group another", 0, kSharedGroup, false, 0, kSharedGroup},
        {"root, owner and group another", kOther, kSharedGroup, false, kOther, kSharedGroup},
        {"a user, only the group another", kUser, kSharedGroup, true, kUser, kSharedGroup},
        {"a user, another's file", kOther, kSharedGroup, true, kUser, kSharedGroup},
    };
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        const std::string output = folder.Old("old.txt", 0666);
        ASSERT_EQ(::chown(output.c_str(), row.owner, row.group), 0);
        const ChildEnd end = InChild([&] {
            vs_pcl_converter *c = nullptr;
            if (vs_pcl_open(VS_PCL_MODULE_PATH, &c) != VS_PCL_OK) return 11;
            if (row.asUser) {
                const gid_t groups[] = {kSharedGroup};
                if (::setgroups(1, groups) != 0 || ::setgid(kUserGroup) != 0 ||
                    ::setuid(kUser) != 0)
                    return 10;
            }
            const vs_pcl_source source = Path(folder.letter.c_str());
            const int result = vs_pcl_convert_to_path(c, &source, output.c_str());
            if (result != VS_PCL_OK) std::fprintf(stderr, "%s\n", vs_pcl_message(c));
            vs_pcl_close(c);
            return result == VS_PCL_OK ? 0 : 1;
        });
        ASSERT_EQ(end.status, 0) << end;
        struct stat st;
        ASSERT_EQ(::stat(output.c_str(), &st), 0);
        EXPECT_EQ(ReadFile(output), kLetterText);
        EXPECT_EQ(st.st_uid, row.newOwner);
        EXPECT_EQ(st.st_gid, row.newGroup);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(folder.dir.Names(), (std::vector<std::string>{"letter.pcl", "old.txt"}));
    }
}

// A device is written in place, never replaced: a null device takes the
// text, a full one fails the write with its errno.  Device nodes of our
// own are used where they can be made, so that a fault here never puts a
// file in place of the system's.
TEST(OutputFile, DeviceIsWrittenInPlace) {
    const OutputFolder folder;
    const auto device = [&](const char *name, unsigned minor) {
        const std::string path = folder.dir / name;
        return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0
                   ? path
                   : std::string("/dev/") + name;
    };
    const std::string null = device("null", 3), full = device("full", 7);
    const vs_pcl_source source = Path(folder.letter.c_str());
    const std::vector<std::string> names = folder.dir.Names();
    Converter conv;
    EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, full.c_str()), VS_PCL_IO_ERROR);
    EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_WRITE);
    EXPECT_EQ(vs_pcl_errno(conv.c), ENOSPC);
    EXPECT_NE(std::strstr(vs_pcl_message(conv.c), full.c_str()), nullptr) << vs_pcl_message(conv.c);
    EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, null.c_str()), VS_PCL_OK)
        << vs_pcl_message(conv.c);
    EXPECT_TRUE(S_ISCHR(ModeOf(full)));
    EXPECT_TRUE(S_ISCHR(ModeOf(null)));
    EXPECT_EQ(folder.dir.Names(), names);
}

// An output in a folder that is not there cannot be opened.
TEST(OutputFile, MissingFolderIsAnOutputError) {
    const OutputFolder folder;
    const std::string output = folder.dir / "missing/letter.txt";
    const vs_pcl_source source = Path(folder.letter.c_str());
    Converter conv;
    EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, output.c_str()), VS_PCL_IO_ERROR);
    EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_OUTPUT);
    EXPECT_EQ(vs_pcl_errno(conv.c), ENOENT);
    EXPECT_NE(std::strstr(vs_pcl_message(conv.c), output.c_str()), nullptr)
        << vs_pcl_message(conv.c);
    vs_pcl_output *made = nullptr;
    EXPECT_EQ(vs_pcl_output_open(conv.c, output.c_str(), nullptr, 0, &made), VS_PCL_IO_ERROR);
    EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_OUTPUT);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(folder.dir.Names(), std::vector<std::string>{"letter.pcl"});
}

// An output opened as new is put in place only where nothing stands: a
// file that appeared meanwhile stays, and the commit fails with EEXIST.
TEST(OutputFile, NewOutputNeverReplacesAFileThatAppeared) {
    const OutputFolder folder;
    const std::string path = folder.dir / "new.txt";
    const vs_pcl_source source = Path(folder.letter.c_str());
    Converter conv;
    vs_pcl_output *output = nullptr;
    ASSERT_EQ(vs_pcl_output_open(conv.c, path.c_str(), &source, VS_PCL_OUTPUT_NEW, &output),
              VS_PCL_OK)
        << vs_pcl_message(conv.c);
    ASSERT_EQ(vs_pcl_convert_to_fd(conv.c, &source, vs_pcl_output_fd(output)), VS_PCL_OK);
    const std::string appeared = "made by another program meanwhile\n";
    WriteFile(path, appeared);
    EXPECT_EQ(vs_pcl_output_commit(conv.c, output), VS_PCL_IO_ERROR);
    EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_OUTPUT);
    EXPECT_EQ(vs_pcl_errno(conv.c), EEXIST);
    EXPECT_EQ(ReadFile(path), appeared);
    EXPECT_EQ(folder.dir.Names(), (std::vector<std::string>{"letter.pcl", "new.txt"}));
}

// A discarded output leaves the old file, or none, and nothing else; a
// committed one is the text.
TEST(OutputFile, DiscardLeavesNothingCommitPutsInPlace) {
    const OutputFolder folder;
    const vs_pcl_source source = Path(folder.letter.c_str());
    Converter conv;
    for (const bool old : {true, false}) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(old ? "over an old file" : "a new file") +
                         (commit ? ", committed" : ", discarded"));
            const std::string path = old ? folder.Old("old.txt") : folder.dir / "new.txt";
            if (!old) ::unlink(path.c_str());
            const std::vector<std::string> names = folder.dir.Names();
            vs_pcl_output *output = nullptr;
            ASSERT_EQ(vs_pcl_output_open(conv.c, path.c_str(), &source, 0, &output), VS_PCL_OK)
                << vs_pcl_message(conv.c);
            ASSERT_EQ(vs_pcl_convert_to_fd(conv.c, &source, vs_pcl_output_fd(output)), VS_PCL_OK);
            if (commit) {
                EXPECT_EQ(vs_pcl_output_commit(conv.c, output), VS_PCL_OK)
                    << vs_pcl_message(conv.c);
                EXPECT_EQ(ReadFile(path), kLetterText);
                std::vector<std::string> withOutput = names;
                if (!old) withOutput.push_back("new.txt");
                std::sort(withOutput.begin(), withOutput.end());
                EXPECT_EQ(folder.dir.Names(), withOutput);
            } else {
                vs_pcl_output_discard(output);
                if (old) {
                    EXPECT_EQ(ReadFile(path), kOldBytes);
                }
                EXPECT_EQ(folder.dir.Names(), names);
            }
        }
    }
}

// Every temporary name the library makes for an output is made and gone
// between the hooks' enter and leave, lies hidden in the output's folder,
// and is gone by the end, whatever the outcome.  A new output is named
// only where unnamed files are refused; replacing a file always names one.
TEST(OutputFile, NameHooksSeeEveryName) {
    const OutputFolder folder;
    const vs_pcl_source letter = Path(folder.letter.c_str());
    const std::string notLetter = "no header here\n";
    const vs_pcl_source bad = Memory(notLetter);
    const bool named = FaultLog() != nullptr && std::getenv("VS_PCL_FAULT_NO_TMPFILE") != nullptr;
    const struct {
        const char *name;
        std::function<void(vs_pcl_converter *)> run;
        bool namesOne;  // a name is made here with unnamed files offered
    } kCases[] = {
        {"a new file",
         [&](vs_pcl_converter *c) {
             EXPECT_EQ(vs_pcl_convert_to_path(c, &letter, (folder.dir / "new.txt").c_str()),
                       VS_PCL_OK);
         },
         false},
        {"over an old file",
         [&](vs_pcl_converter *c) {
             EXPECT_EQ(vs_pcl_convert_to_path(c, &letter, folder.Old("old.txt").c_str()),
                       VS_PCL_OK);
         },
         true},
        {"a failure over an old file",
         [&](vs_pcl_converter *c) {
             EXPECT_EQ(vs_pcl_convert_to_path(c, &bad, folder.Old("old.txt").c_str()),
                       VS_PCL_NOT_LETTER);
         },
         false},
        {"discarded",
         [&](vs_pcl_converter *c) {
             vs_pcl_output *output = nullptr;
             ASSERT_EQ(
                 vs_pcl_output_open(c, (folder.dir / "gone.txt").c_str(), nullptr, 0, &output),
                 VS_PCL_OK);
             vs_pcl_output_discard(output);
         },
         false},
        {"a new file that appeared",
         [&](vs_pcl_converter *c) {
             const std::string path = folder.dir / "appeared.txt";
             vs_pcl_output *output = nullptr;
             ASSERT_EQ(vs_pcl_output_open(c, path.c_str(), nullptr, VS_PCL_OUTPUT_NEW, &output),
                       VS_PCL_OK);
             WriteFile(path, kOldBytes);
             EXPECT_EQ(vs_pcl_output_commit(c, output), VS_PCL_IO_ERROR);
             ::unlink(path.c_str());
         },
         false},
    };
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        Converter conv;
        NameRecorder names;
        ASSERT_EQ(vs_pcl_set_name_hooks(conv.c, &names.hooks), VS_PCL_OK);
        row.run(conv.c);
        EXPECT_EQ(names.astray, std::vector<std::string>{});
        EXPECT_EQ(names.depth, 0);
        EXPECT_EQ(names.Left(), std::vector<std::string>{});
        EXPECT_EQ(!names.made.empty(), row.namesOne || named) << names.made.size() << " made";
        for (const std::string &made : names.made)
            EXPECT_EQ(made.rfind(folder.dir.path() + "/.", 0), 0u) << made;
        for (const std::string &name : folder.dir.Names()) EXPECT_NE(name[0], '.') << name;
        ::unlink((folder.dir / "new.txt").c_str());
        ::unlink((folder.dir / "old.txt").c_str());
    }
}

// Once the hooks' enter answers non-zero (the caller's signal came), an
// output is not put in place: the commit fails with EINTR, the old file
// stands, and no name is left.
TEST(OutputFile, RefusedEnterStopsTheCommit) {
    const OutputFolder folder;
    const vs_pcl_source source = Path(folder.letter.c_str());
    Converter conv;
    NameRecorder names;
    ASSERT_EQ(vs_pcl_set_name_hooks(conv.c, &names.hooks), VS_PCL_OK);
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "over an old file" : "a new file");
        names.refuse = false;
        const std::string path = old ? folder.Old("old.txt") : folder.dir / "new.txt";
        const std::vector<std::string> before = folder.dir.Names();
        vs_pcl_output *output = nullptr;
        ASSERT_EQ(vs_pcl_output_open(conv.c, path.c_str(), &source, 0, &output), VS_PCL_OK);
        ASSERT_EQ(vs_pcl_convert_to_fd(conv.c, &source, vs_pcl_output_fd(output)), VS_PCL_OK);
        names.refuse = true;
        EXPECT_EQ(vs_pcl_output_commit(conv.c, output), VS_PCL_IO_ERROR);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_OUTPUT);
        EXPECT_EQ(vs_pcl_errno(conv.c), EINTR);
        if (old) {
            EXPECT_EQ(ReadFile(path), kOldBytes);
        }
        EXPECT_EQ(folder.dir.Names(), before);
        // The whole conversion, refused from its start.
        EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, path.c_str()), VS_PCL_IO_ERROR);
        EXPECT_EQ(vs_pcl_errno(conv.c), EINTR);
        if (old) {
            EXPECT_EQ(ReadFile(path), kOldBytes);
        }
        EXPECT_EQ(folder.dir.Names(), before);
    }
    EXPECT_EQ(names.Left(), std::vector<std::string>{});
    EXPECT_EQ(names.astray, std::vector<std::string>{});
}

// Under output_file_no_tmpfile the outputs above took the named way: the
// preload refused their unnamed files.
TEST(OutputFileNamed, UnnamedFilesWereRefused) {
    VS_PCL_NEEDS_FAULT_PRELOAD();
    if (std::getenv("VS_PCL_FAULT_NO_TMPFILE") == nullptr)
        GTEST_SKIP() << "run by output_file_no_tmpfile, which refuses unnamed files";
    ClearFaultLog();
    const OutputFolder folder;
    const vs_pcl_source source = Path(folder.letter.c_str());
    Converter conv;
    NameRecorder names;
    ASSERT_EQ(vs_pcl_set_name_hooks(conv.c, &names.hooks), VS_PCL_OK);
    EXPECT_EQ(vs_pcl_convert_to_path(conv.c, &source, (folder.dir / "new.txt").c_str()), VS_PCL_OK);
    EXPECT_TRUE(FaultStruck("no_tmpfile"));
    EXPECT_EQ(names.made.size(), 1u);
}

}  // namespace
