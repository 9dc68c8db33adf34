// The shipped host's descriptor file: after every sequence of reads and
// seeks its tells agree with the kernel's offset, yet they answer from the
// file's own record instead of asking the kernel.
#include "host_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "temp_file.h"

using namespace vs_host;

namespace {

enum class Op { Read, Seek, SeekEnd, Seek64, Tell };

struct Step {
    Op op;
    int64_t value;  // read: size; seeks: offset
};

struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const Sequence &s, std::ostream *os) { *os << s.name; }

class FdFileSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(FdFileSequence, TellsAgreeWithTheKernelAfterEveryStep) {
    TempFile temp(std::string(100, 'x'));  // 100 bytes, at offset 0
    FdFile file;
    InitFdFile(&file, temp.fd());
    VwHostFile *ops = &file.ops;
    char buffer[256];
    for (const Step &step : GetParam().steps) {
        uint32_t count = 0;
        switch (step.op) {
        case Op::Read: ops->read(ops, buffer, static_cast<uint32_t>(step.value), &count); break;
        case Op::Seek: ops->seek(ops, VW_SEEK_SET, static_cast<uint32_t>(step.value)); break;
        case Op::SeekEnd: ops->seek(ops, VW_SEEK_END, static_cast<uint32_t>(step.value)); break;
        case Op::Seek64: ops->seek64(ops, VW_SEEK_SET, step.value); break;
        case Op::Tell: break;
        }
        const off_t kernel = lseek(temp.fd(), 0, SEEK_CUR);
        int64_t at64 = -1;
        uint32_t at32 = 0;
        ASSERT_EQ(ops->tell64(ops, &at64), 0);
        ASSERT_EQ(ops->tell(ops, &at32), 0);
        EXPECT_EQ(at64, kernel);
        EXPECT_EQ(at32, static_cast<uint32_t>(kernel));
    }
}

const Sequence kSequences[] = {
    {"FreshFile", {{Op::Tell, 0}}},
    {"Reads", {{Op::Read, 10}, {Op::Read, 30}, {Op::Read, 1}}},
    {"ReadsPastTheEnd", {{Op::Read, 90}, {Op::Read, 64}, {Op::Read, 64}}},
    {"SeekThenRead", {{Op::Seek, 40}, {Op::Read, 7}, {Op::Seek, 0}, {Op::Read, 3}}},
    {"SeekFromTheEnd",
     {{Op::SeekEnd, 0}, {Op::Read, 5}, {Op::SeekEnd, static_cast<uint32_t>(-25)}, {Op::Read, 5}}},
    {"SeekBeyondTheEnd", {{Op::Seek64, 1000}, {Op::Read, 8}, {Op::Seek64, 50}, {Op::Read, 8}}},
    {"FailedSeekKeepsThePlace", {{Op::Read, 20}, {Op::Seek64, -5}, {Op::Read, 4}}},
    {"FailedSeekFromTheEnd",
     {{Op::Read, 20}, {Op::SeekEnd, static_cast<uint32_t>(-500)}, {Op::Read, 4}}},
};

INSTANTIATE_TEST_SUITE_P(FdFile, FdFileSequence, ::testing::ValuesIn(kSequences),
                         [](const auto &param) { return std::string(param.param.name); });

// The offset is the file's own: moved behind its back, its tell still
// answers from its record, which is how a tell before each read costs no
// system call.  Until it has a record, it asks the kernel once.
TEST(FdFile, TellAnswersFromItsOwnRecord) {
    TempFile temp(std::string(100, 'x'));  // 100 bytes, at offset 0
    lseek(temp.fd(), 30, SEEK_SET);
    FdFile file;
    InitFdFile(&file, temp.fd());
    VwHostFile *ops = &file.ops;
    int64_t at = -1;
    ASSERT_EQ(ops->tell64(ops, &at), 0);
    EXPECT_EQ(at, 30);
    char buffer[8];
    uint32_t count = 0;
    ops->read(ops, buffer, sizeof buffer, &count);
    lseek(temp.fd(), 0, SEEK_SET);
    ASSERT_EQ(ops->tell64(ops, &at), 0);
    EXPECT_EQ(at, 38);
}

// A descriptor without an offset (a pipe) has no position to tell.
TEST(FdFile, PipeHasNoPosition) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    close(ends[1]);
    FdFile file;
    InitFdFile(&file, ends[0]);
    VwHostFile *ops = &file.ops;
    char buffer[8];
    uint32_t count = 0;
    EXPECT_EQ(ops->read(ops, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 3u);
    int64_t at = -1;
    EXPECT_NE(ops->tell64(ops, &at), 0);
    close(ends[0]);
}

// A file that begins at an offset of its descriptor (a standard input
// partly read by another): every position counts from there, and no seek
// reaches before it.
TEST(FdFile, BeginsAtItsStart) {
    TempFile temp("skipped;1,\nbody");
    lseek(temp.fd(), 7, SEEK_SET);  // where the other reader stopped
    FdFile file;
    InitFdFile(&file, temp.fd(), 7);
    VwHostFile *ops = &file.ops;
    char buffer[16] = {};
    uint32_t count = 0;
    ASSERT_EQ(ops->read(ops, buffer, 4, &count), 0);
    EXPECT_EQ(std::string(buffer, count), ";1,\n");
    ASSERT_EQ(ops->seek(ops, VW_SEEK_END, 0), 0);
    uint32_t at = 0;
    ASSERT_EQ(ops->tell(ops, &at), 0);
    EXPECT_EQ(at, 8u);
    ASSERT_EQ(ops->seek(ops, VW_SEEK_SET, 1), 0);
    ASSERT_EQ(ops->read(ops, buffer, 2, &count), 0);
    EXPECT_EQ(std::string(buffer, count), "1,");
    EXPECT_NE(ops->seek(ops, VW_SEEK_END, static_cast<uint32_t>(-9)), 0);
    EXPECT_NE(ops->seek64(ops, VW_SEEK_SET, -1), 0);
}

// Past 4 GiB the 32-bit tell reports 4 GiB - 1, in every host file, while
// the 64-bit one reports the position itself.
TEST(HostFiles, TellPast4GiBStopsAtItsLargestValue) {
    const struct {
        int64_t position;
        uint32_t told;
    } cases[] = {
        {(int64_t{1} << 32) - 1, UINT32_MAX},
        {int64_t{1} << 32, UINT32_MAX},
        {(int64_t{1} << 32) + 2, UINT32_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        TempFile temp("");
        ASSERT_EQ(ftruncate(temp.fd(), c.position), 0);  // sparse
        FdFile fd;
        InitFdFile(&fd, temp.fd());
        MemoryFile memory;
        InitMemoryFile(&memory, "", 0);
        ASSERT_EQ(fd.ops.seek(&fd.ops, VW_SEEK_END, 0), 0);
        ASSERT_EQ(memory.ops.seek64(&memory.ops, VW_SEEK_SET, c.position), 0);
        for (VwHostFile *ops : {&fd.ops, &memory.ops}) {
            uint32_t at = 0;
            int64_t at64 = 0;
            ASSERT_EQ(ops->tell(ops, &at), 0);
            ASSERT_EQ(ops->tell64(ops, &at64), 0);
            EXPECT_EQ(at, c.told);
            EXPECT_EQ(at64, c.position);
        }
    }
}

}  // namespace
