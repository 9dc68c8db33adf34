// The Stream over a scripted host file: the exact host calls each refill
// and reposition makes, the buffer sizes the option store gives, and what
// happens when the host fails or misbehaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "default_slots.h"
#include "document.h"
#include "heap_count.h"
#include "host_files.h"
#include "limited_child.h"
#include "scratch_file.h"
#include "stack_pattern.h"

using namespace vs_test;
using vs_pcl::StreamGetByte;
using vs_pcl::StreamReposition;

namespace {

// The letters repeat every 26 bytes, so a byte shows where it was read from: offset 2048 leaves
// remainder 20 and holds 'u'.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Returns only the last answer: the n-th byte, -1 if the data ran out by then, or -1 for n of 0.
int32_t Take(VwStream *stream, size_t n) {
    int32_t b = -1;
    for (size_t i = 0; i < n; ++i) b = StreamGetByte(stream);
    return b;
}

// The result is made unsigned, so a failed seek shows as 0xFFFFFFFF; the failure case below
// compares with -1 cast the same way.
uint32_t Seek(VwStream *stream, uint32_t position) {
    return static_cast<uint32_t>(VwStreamSeek(stream, &position));
}

struct Scenario {
    const char *name;
    std::string bytes;
    std::function<void(Document &)> run;  // acts and checks results
    const char *calls;                    // the host file calls made by run
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

class StreamScenario : public ::testing::TestWithParam<Scenario> {};

// Compares the whole call text, so an extra, missing or reordered host call fails the case even
// when every byte read was right.
TEST_P(StreamScenario, MakesExactlyTheseHostCalls) {
    const Scenario &s = GetParam();
    Document doc(s.bytes);
    EXPECT_EQ(doc.file.CallText(), "") << "VwLocalUp touched the file";
    s.run(doc);
    EXPECT_EQ(doc.file.CallText(), s.calls);
}

// Each row gives a name, the file's bytes, the steps and the host calls those steps must cause. A
// refill shows as query, tell64 and read, with a seek64 before the read if the host stands
// elsewhere.
const Scenario kScenarios[] = {
    {"NewStreamStandsAtZero", "abc", [](Document &d) { EXPECT_EQ(d.Tell(), 0u); }, ""},
    {"EmptyFileAsksAgainOnEveryRequest", "",
     [](Document &d) {
         EXPECT_EQ(StreamGetByte(d.stream), -1);
         EXPECT_EQ(d.Tell(), 0u);
         // The end is not remembered: the second request goes through a full refill again, which
         // is why the call text repeats.
         EXPECT_EQ(StreamGetByte(d.stream), -1);
     },
     "query tell64 read(2048) query tell64 read(2048)"},
    {"TellCountsBytesTaken", "abcdef",
     [](Document &d) {
         EXPECT_EQ(Take(d.stream, 4), 'd');
         // All six bytes are in the buffer by now, but the position counts the four handed out.
         EXPECT_EQ(d.Tell(), 4u);
     },
     "query tell64 read(2048)"},
    {"Byte255IsNotEndOfData", "\xFF\x80",
     [](Document &d) {
         // Bytes come back as 0 to 255 in a wider signed type, so 0xFF stays distinct from the -1
         // that marks the end.
         EXPECT_EQ(StreamGetByte(d.stream), 255);
         EXPECT_EQ(StreamGetByte(d.stream), 128);
         EXPECT_EQ(StreamGetByte(d.stream), -1);
     },
     "query tell64 read(2048) query tell64 read(2048)"},
    {"SeekToBufferStartAndBackAfterUseIsServedFromTheBuffer", Bytes(10),
     [](Document &d) {
         Take(d.stream, 3);
         EXPECT_EQ(Seek(d.stream, 0), 0u);
         EXPECT_EQ(StreamGetByte(d.stream), 'a');
         Take(d.stream, 9);  // every buffered byte used
         // No byte remains to be taken, yet the ten are still held, so position 5 is served
         // without a host call.
         EXPECT_EQ(Seek(d.stream, 5), 0u);
         EXPECT_EQ(StreamGetByte(d.stream), 'f');
         EXPECT_EQ(d.Tell(), 6u);
     },
     "query tell64 read(2048)"},
    {"SeekJustPastTheBufferEmptiesItAndSeeks", Bytes(10),
     [](Document &d) {
         Take(d.stream, 1);
         // The buffer holds offsets 0 to 9, so 10 is the first position it cannot serve.
         EXPECT_EQ(Seek(d.stream, 10), 0u);
         EXPECT_EQ(d.stream->filled, 0u);
         EXPECT_EQ(d.stream->remaining, 0);
         EXPECT_EQ(d.Tell(), 10u);
     },
     "query tell64 read(2048) seek(0,10)"},
    {"RepositionToTheEndAndBack", Bytes(300),
     [](Document &d) {
         // Origin 2 is the end. The host seeks there, tell reports 300, and a second seek from the
         // start settles on that figure.
         EXPECT_EQ(StreamReposition(d.stream, 0, 2), 0);
         EXPECT_EQ(d.Tell(), 300u);
         EXPECT_EQ(d.stream->filled, 0u);
         EXPECT_EQ(StreamReposition(d.stream, 0, 0), 0);
         EXPECT_EQ(d.Tell(), 0u);
         EXPECT_EQ(StreamGetByte(d.stream), 'a');
     },
     "seek(2,0) tell seek(0,300) seek(0,0) query tell64 read(2048)"},
    {"AnyOriginButTwoCountsFromTheStart", Bytes(300),
     [](Document &d) {
         // From position 0 an origin of 1 would land on 7 either way; the seek(0,7) in the call
         // text shows which origin the host was given.
         EXPECT_EQ(StreamReposition(d.stream, 7, 1), 0);
         EXPECT_EQ(StreamGetByte(d.stream), 'h');
     },
     "seek(0,7) query tell64 read(2048)"},
    {"FileMovedBetweenRefillsIsSoughtBack", Bytes(5000),
     [](Document &d) {
         Take(d.stream, 2048);
         // The next refill expects the host at 2048 but is told 17, so it seeks before reading.
         d.file.MoveTo(17);
         EXPECT_EQ(StreamGetByte(d.stream), Bytes(5000)[2048]);
     },
     "query tell64 read(2048) query tell64 seek64(0,2048) read(2048)"},
    {"QueryNonZeroUsesThe32BitPair", Bytes(5000),
     [](Document &d) {
         d.file.SetQueryAnswer(3);
         // Two refills of 2048 bytes. The host's tell agrees with the Stream both times, so no
         // seek is made until the file is moved.
         Take(d.stream, 4096);
         d.file.MoveTo(0);
         EXPECT_EQ(StreamGetByte(d.stream), Bytes(5000)[4096]);
         EXPECT_EQ(d.file.Count(FileOp::Seek64) + d.file.Count(FileOp::Tell64), 0u);
     },
     "query tell read(2048) query tell read(2048) query tell seek(0,4096) read(2048)"},
    {"QueryZeroWithoutSeek64UsesThe32BitPair", "ab",
     [](Document &d) {
         // The 64-bit calls are used as a pair or not at all: with seek64 gone, tell64 is left
         // alone too.
         d.file.DropSeek64();
         EXPECT_EQ(StreamGetByte(d.stream), 'a');
     },
     "query tell read(2048)"},
    {"QueryZeroWithoutTell64UsesThe32BitPair", Bytes(2100),
     [](Document &d) {
         d.file.DropTell64();
         Take(d.stream, 2048);
         // Moving the file forces a seek, so the case shows both halves of the 32-bit pair in use.
         d.file.MoveTo(0);
         EXPECT_EQ(StreamGetByte(d.stream), Bytes(2100)[2048]);
     },
     "query tell read(2048) query tell seek(0,2048) read(2048)"},
    {"QueryIsCode24WithArgument0", "ab",
     [](Document &d) {
         EXPECT_EQ(StreamGetByte(d.stream), 'a');
         ASSERT_EQ(d.file.calls().at(0).op, FileOp::Query);
         // The first recorded call is the query; a and b are the arguments it was given.
         EXPECT_EQ(d.file.calls()[0].a, 24);
         EXPECT_EQ(d.file.calls()[0].b, 0);
     },
     "query tell64 read(2048)"},
    {"ReadFailureYieldsEndAndTheNextRequestRetries", Bytes(2100),
     [](Document &d) {
         Take(d.stream, 2048);
         d.file.Fail(FileOp::Read, 1);
         EXPECT_EQ(StreamGetByte(d.stream), -1);
         // The failed read leaves the position at 2048, so the next request asks for the same
         // bytes and gets them.
         EXPECT_EQ(d.Tell(), 2048u);
         EXPECT_EQ(StreamGetByte(d.stream), Bytes(2100)[2048]);
     },
     "query tell64 read(2048) query tell64 read(2048) query tell64 read(2048)"},
    {"SeekFailureDuringRefillYieldsEnd", Bytes(2100),
     [](Document &d) {
         Take(d.stream, 2048);
         // Without the move the refill would make no seek, and there would be nothing to fail.
         d.file.MoveTo(0);
         d.file.Fail(FileOp::Seek64, 1);
         EXPECT_EQ(StreamGetByte(d.stream), -1);
         // The refill stops at the failed seek: the call text ends without a read and the position
         // has not moved.
         EXPECT_EQ(d.Tell(), 2048u);
     },
     "query tell64 read(2048) query tell64 seek64(0,2048)"},
    {"FailedSeekFromTheStartStillTakesThePosition", Bytes(5000),
     [](Document &d) {
         Take(d.stream, 1);
         d.file.Fail(FileOp::Seek, 1);
         // Position 3000 is outside the first 2048 bytes, so the host is asked. Its failure is
         // reported, but the Stream stands at 3000 all the same, and the next refill seeks there
         // again.
         EXPECT_EQ(Seek(d.stream, 3000), static_cast<uint32_t>(-1));
         EXPECT_EQ(d.Tell(), 3000u);
         EXPECT_EQ(StreamGetByte(d.stream), Bytes(5000)[3000]);
     },
     "query tell64 read(2048) seek(0,3000) query tell64 seek64(0,3000) read(2048)"},
    {"FailedSeekToTheEndLeavesTheStreamAsItWas", Bytes(50),
     [](Document &d) {
         Take(d.stream, 5);
         d.file.Fail(FileOp::Seek, 1);
         EXPECT_EQ(StreamReposition(d.stream, 0, 2), -1);
         // The first try fails at the seek, this one a step later at the tell.
         d.file.Fail(FileOp::Tell, 1);
         EXPECT_EQ(StreamReposition(d.stream, 0, 2), -1);
         EXPECT_EQ(d.Tell(), 5u);
         // Still served from the old buffer, although the second try did move the host to its end;
         // no host call follows.
         EXPECT_EQ(StreamGetByte(d.stream), 'f');
     },
     "query tell64 read(2048) seek(2,0) seek(2,0) tell"},
    {"TellThatStoresNothingReadsAsZero", Bytes(50),
     [](Document &d) {
         d.file.SetTellStoresNothing(true);
         // Leaves a pattern on the stack, so that a position read from a word nobody set would not
         // happen to be 0.
         FillStackBelow();
         EXPECT_EQ(StreamReposition(d.stream, 0, 2), 0);
         EXPECT_EQ(d.Tell(), 0u);  // not an uninitialised word
         Take(d.stream, 1);
         // The buffer ends at 50. The refill's tell64 reads as 0, not 60, hence the seek64 in the
         // call text.
         Seek(d.stream, 60);  // past the buffer: the refill cannot trust tell
         Take(d.stream, 1);
     },
     "seek(2,0) tell seek(0,0) query tell64 read(2048) seek(0,60) query tell64 seek64(0,60) "
     "read(2048)"},
    {"OverlongReadCountIsAFailure", Bytes(50),
     [](Document &d) {
         d.file.SetOverlongCount(true);
         EXPECT_EQ(StreamGetByte(d.stream), -1);
         // None of the bytes are kept when the host claims to have read more than it was asked
         // for.
         EXPECT_EQ(d.stream->filled, 0u);
         EXPECT_EQ(d.stream->remaining, 0);
     },
     "query tell64 read(2048)"},
};

INSTANTIATE_TEST_SUITE_P(Stream, StreamScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto &param) { return std::string(param.param.name); });

// --- Buffer size from the option store ----------------------------------------

TEST(StreamBuffer, SizeFromOption112) {
    // The option counts KiB and capacity counts bytes, so 4 becomes 4096. With hasValue false the
    // option is never set.
    struct Row {
        const char *name;
        bool hasValue;
        uint32_t kib;
        uint32_t capacity;
    } const rows[] = {
        {"absent", false, 0, 2048},
        {"4 KiB", true, 4, 4096},
        // An empty buffer would read every file as empty: the default.
        {"0 KiB", true, 0, 2048},
        {"largest in range", true, 64, 65536},
        // Sizes the counts cannot hold fall back to the default.
        {"2 GiB", true, 2097152, 2048},
        {"would wrap to 0", true, 4194304, 2048},
        {"all ones", true, 0xFFFFFFFFu, 2048},
    };
    // 2097152 KiB is 2^31 bytes, one more than a signed 32-bit count can hold; 4194304 KiB is
    // 2^32, which cut to 32 bits would be 0.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ResetHost();
        // Recording and the option must both come before the document, since the Stream's capacity
        // is settled when it is made.
        RecordHostCalls(true);
        if (row.hasValue) vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, row.kib);
        ScriptedFile file(Bytes(10));
        DocumentLifecycle document(file.file(), &ExpectHolds);
        VwStream *stream = document.stream();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->capacity, row.capacity);
        const std::vector<HostCallRecord> calls = RecordedHostCalls();
        ASSERT_EQ(HostCallCount(HostCall::Option), 1u);
        const auto option = std::find_if(calls.begin(), calls.end(), [](const HostCallRecord &c) {
            return c.call == HostCall::Option;
        });
        ASSERT_NE(option, calls.end());
        EXPECT_EQ(option->argument, VW_OPTION_BUFFER_KIB);
        EXPECT_EQ(option->areaSize, 16u) << "a 16-byte area, its size word 16";
        const int32_t first = StreamGetByte(stream);
        EXPECT_EQ(first, 'a');
        // A refill ends with its read, so the last file call is that read and a is the size it
        // asked for.
        EXPECT_EQ(file.calls().back().a, row.capacity) << "read asks for the capacity";
    }
}

TEST(StreamBuffer, OptionStoreFailureGivesTheDefault) {
    // The stored 64 would give 65536 bytes, so the 2048 found below can only be the fallback.
    Document doc("x", false, [] {
        vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, 64);
        FailHostCall(HostCall::Option, 1);
    });
    EXPECT_TRUE(HostFaultInjected()) << "the option query did not fail";
    EXPECT_EQ(doc.stream->capacity, 2048u);
}

// The file fills the buffer exactly, so a full read does not yet tell the Stream that the data has
// ended; it learns that from one more refill.
TEST(StreamBuffer, ExactCapacityFile) {
    ResetHost();
    vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, 4);
    ScriptedFile file(Bytes(4096));
    DocumentLifecycle document(file.file(), &ExpectHolds);
    VwStream *stream = document.stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamGetByte(stream), 'a');
    EXPECT_EQ(stream->remaining, 4095);
    Take(stream, 4095);
    // Drops the first refill's calls, so the text below holds only the request made at the end.
    file.ClearCalls();
    EXPECT_EQ(StreamGetByte(stream), -1);
    EXPECT_EQ(file.CallText(), "query tell64 read(4096)");
    uint32_t position = 0;
    VwStreamTell(stream, &position);
    EXPECT_EQ(position, 4096u);
}

// The Stream, or its buffer, cannot be allocated: the output holds null,
// no block made before the failure is kept, and the slots are filled.
TEST(StreamBuffer, UnallocatableStreamOrBufferKeepsNothing) {
    // Allocations are counted from the moment the failure is set: the first is the Stream, the
    // second its buffer. In the second round the Stream already exists and has to be given back.
    for (const uint32_t failing : {1u, 2u}) {
        SCOPED_TRACE(failing == 1 ? "the Stream" : "its buffer");
        ResetHost();
        ScriptedFile file("x");
        int64_t live = 0;
        uint32_t faults = 0;
        DocumentLifecycle document(file.file(), &ExpectHolds, [&] {
            // Both counts are taken before the failure is set, so the checks below measure only
            // what came after.
            live = HeapBlocksLive();
            faults = HeapFaultsInjected();
            FailHeapAllocation(failing);
        });
        ASSERT_NE(document.proc(), nullptr);
        EXPECT_EQ(HeapFaultsInjected(), faults + 1) << "the allocation did not fail";
        // Switches the failure off, so that no later allocation is hit by it.
        FailHeapAllocation(0);
        EXPECT_EQ(document.stream(), nullptr);
        EXPECT_EQ(HeapBlocksLive(), live) << "a block made before the failure was kept";
        EXPECT_EQ(SlotsOffTheDefaultFill(document.proc()), std::vector<int>{});
    }
}

TEST(StreamBuffer, LocalDownOfNullStoresNull) {
    // Starts as a non-null value that is never followed, so finding null proves that the call
    // wrote it.
    VwHostFile *file = reinterpret_cast<VwHostFile *>(1);
    VwLocalDown(nullptr, &file);
    EXPECT_EQ(file, nullptr);
}

// A file on disk past 4 GiB, read on through the host's 64-bit pair: the
// position keeps all its bits between the Stream and the host's descriptor,
// also where a pointer and a long are 32 bits wide.
TEST(StreamBuffer, ReadsOnPast4GiBThroughTheSeek64Pair) {
    const int fd = UnnamedFile();
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Closed after the document is taken down, on every way out.
    const struct Closer {
        // Locals are destroyed in reverse order. Declared before the document, this one closes the
        // descriptor after it, even when the skip below returns early.
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // This is 4294967301; its low 32 bits alone are 5, the offset where the decoy byte is written
    // below.
    const int64_t far = (int64_t{1} << 32) + 5;
    if (!WriteAt(fd, "Zz", 2, far)) {
        GTEST_SKIP() << "this file system holds no sparse file of 4 GiB: " << std::strerror(errno);
    }
    ASSERT_TRUE(WriteAt(fd, "a", 1, 5));  // what a position cut to 32 bits finds
    ResetHost();
    vs_host::FdFile file;
    vs_host::InitFdFile(&file, fd);
    DocumentLifecycle document(&file.ops, &ExpectHolds);
    VwStream *stream = document.stream();
    ASSERT_NE(stream, nullptr);
    // Set directly because VwStreamSeek takes a 32-bit position. The buffer is still empty, so the
    // first request refills from here.
    stream->bufferPos = far;  // where reading straight on would have brought it
    EXPECT_EQ(StreamGetByte(stream), 'Z');
    EXPECT_EQ(StreamGetByte(stream), 'z');
    EXPECT_EQ(StreamGetByte(stream), -1);
    // The two bytes were used up and the read at the end added nothing, so the Stream and the host
    // must both stand at far + 2.
    EXPECT_EQ(stream->bufferPos, far + 2);
    int64_t at = 0;
    EXPECT_EQ(file.ops.tell64(&file.ops, &at), 0);
    EXPECT_EQ(at, far + 2);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Sanitizers reserve far more address space than the limited child below is allowed, so that test
// is left out of such builds.
#define VS_PCL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Covers compilers that announce a sanitizer by macro instead of __has_feature. Where both apply,
// repeating the same definition is allowed.
#define VS_PCL_SANITIZED 1
#endif
#ifndef VS_PCL_SANITIZED
// In a child whose address space cannot hold the buffer: no Stream, and the
// slots are filled all the same.
TEST(StreamBuffer, UnallocatableBufferGivesNullAndStillFillsSlots) {
    // The child may use 512 MiB of address space, while the buffer would need 2097151 * 1024 =
    // 2147482624 bytes. That is just under 2^31, so the size is accepted and the allocation itself
    // has to fail.
    const std::optional<int> status = InLimitedChild(512u << 20, [] {
        ResetHost();
        VwProc *proc = VwAllocProc();
        vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, 2097151);  // almost 2 GiB
        // Not null beforehand, so the check below shows that VwLocalUp stored null itself.
        VwStream *stream = reinterpret_cast<VwStream *>(1);
        ScriptedFile file("x");
        const int64_t live = HeapBlocksLive();
        VwLocalUp(file.file(), &stream, proc);
        const bool filled = SlotsOffTheDefaultFill(proc).empty();
        // The child reports through its exit status: 0 only if there is no Stream, the slots are
        // filled and no heap block was kept.
        return stream == nullptr && filled && HeapBlocksLive() == live ? 0 : 1;
    });
    if (!status) GTEST_SKIP() << "no child process with a bounded address space here";
    EXPECT_EQ(*status, 0);
}
#endif

}  // namespace
