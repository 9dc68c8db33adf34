// The module's face towards the host, through the real shared library: its
// exported names, routine table, information codes, exported data, and the
// Proc's allocation, user pair and save word.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interface/proc.h"
#include "loaded_module.h"
#include "scripted_file.h"
#include "stream/stream.h"
#include "test_host.h"

using namespace vs_test;

namespace {

// Compared as a whole with the module's defined dynamic symbols, so a new export has to be entered
// here and a removed one taken out, or the Exports test fails.
const std::set<std::string> kExportedNames = {"VwGetRtns",
                                              "VwGetInfo",
                                              "VwStreamClose",
                                              "VwStreamReadRecord",
                                              "VwDoSpecial",
                                              "VwGetSectionDataFunc",
                                              "VwSetSectionDataFunc",
                                              "VwAllocProc",
                                              "VwFreeProc",
                                              "VwSetUser",
                                              "VwSetSoRtn",
                                              "SODummy",
                                              "VwGetData",
                                              "VwSetData",
                                              "VwLocalUp",
                                              "VwLocalDown",
                                              "VwStreamTell",
                                              "VwStreamSeek",
                                              "VwStreamOpen",
                                              "VwStreamSection",
                                              "VwStreamRead",
                                              "VwPclId",
                                              "version",
                                              "VwPclInit"};

// The build's one list of them, space-separated.
std::set<std::string> HostImports() {
    // Extraction splits at white space, and the set merges repeated names, so its size counts
    // distinct functions.
    std::istringstream names(VS_PCL_HOST_FUNCTIONS);
    return {std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
}

// The symbol checks read the module with the build machine's tools; the
// native build runs them.
#ifdef VS_PCL_CROSS_TARGET
#define VS_PCL_SKIP_ON_CROSS_TARGET() \
    GTEST_SKIP() << "symbol checks run on the native build, not on " VS_PCL_CROSS_TARGET
#else
// Expands to an expression so that the semicolon after the macro still ends a statement. The
// skipping variant returns from the function it stands in, so the macro belongs directly in a test
// body, ahead of the work it guards.
#define VS_PCL_SKIP_ON_CROSS_TARGET() (void)0
#endif

TEST(Exports, DefinesExactlyTheModuleNames) {
    VS_PCL_SKIP_ON_CROSS_TARGET();
    // Set equality fails in both directions: on a listed name the module lacks and on an exported
    // helper that nobody listed.
    EXPECT_EQ(DynamicSymbols("--defined-only"), kExportedNames);
}

TEST(Exports, ImportsTheHostFunctionsAndOnlyLibcBesides) {
    VS_PCL_SKIP_ON_CROSS_TARGET();
#ifdef VS_PCL_SANITIZED
    GTEST_SKIP() << "an instrumented module imports the sanitizers' runtime";
#endif
    const std::set<std::string> undefined = DynamicSymbols("--undefined-only");
    const std::set<std::string> hostImports = HostImports();
    // Guards the loop below: with an empty list it would check nothing and still pass. A host
    // function added to or dropped from the build's list needs this number changed too.
    ASSERT_EQ(hostImports.size(), 5u);
    for (const std::string &name : hostImports) EXPECT_TRUE(undefined.count(name)) << name;
    // The opposite direction: each undefined symbol needs a reason to be there. Host functions are
    // matched by their whole name, the others by a mark within the symbol's text, either the glibc
    // version suffix or the weak tag.
    for (const std::string &name : undefined) {
        const bool host = hostImports.count(name) != 0;
        const bool libc = name.find("@GLIBC_") != std::string::npos;
        const bool weak = name.find("(weak)") != std::string::npos;
        EXPECT_TRUE(host || libc || weak) << "unexpected import " << name;
    }
}

// --- Routine table -------------------------------------------------------------

constexpr int kTableRoom = VW_RTN_COUNT + 4;  // a little beyond what is written

// A value that differs for each entry and is never called, only compared. Entry 3 gives
// 0xC0DE0003, so an untouched entry can be told from one that was set to null or to a routine.
VwRtn Sentinel(int entry) { return reinterpret_cast<VwRtn>(uintptr_t{0xC0DE0000u} + entry); }

// What entry i holds once written, by exported name ("" for null).
const char *const kEntryNames[VW_RTN_COUNT] = {"VwStreamOpen",
                                               "VwStreamSection",
                                               "VwStreamRead",
                                               "VwStreamTell",
                                               "VwStreamSeek",
                                               "VwGetInfo",
                                               "VwGetData",
                                               "VwSetData",
                                               "VwLocalUp",
                                               "VwLocalDown",
                                               "VwAllocProc",
                                               "VwFreeProc",
                                               "VwSetUser",
                                               "VwSetSoRtn",
                                               "VwStreamClose",
                                               "",
                                               "",
                                               "VwStreamReadRecord",
                                               "VwDoSpecial"};  // 19 to 35: null

// The test's own statement of the version thresholds. Version 18 reaches entries 0 to 17 and 34 to
// 35; 19 adds entry 18, 23 adds 19 to 22, and 30 adds 23 to 33. Version 0 still reaches 34 and 35,
// which is why that case is decided before the version is looked at.
bool Reaches(int entry, unsigned version) {
    if (entry >= 34) return true;
    if (version == 0) return false;
    if (entry <= 17) return true;
    if (entry == 18) return version > 18;
    if (entry <= 22) return version > 22;
    return version > 29;
}

TEST(RoutineTable, WritesOnlyTheEntriesTheVersionReaches) {
    LoadedModule module;
    auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(module.Symbol("VwGetRtns"));
    ASSERT_NE(getRtns, nullptr);
    // Both sides of each threshold in Reaches: 0 and 1, 18 and 19, 22 and 23, 29 and 30, then the
    // largest value the 16-bit parameter can carry.
    for (const unsigned version : {0u, 1u, 18u, 19u, 22u, 23u, 29u, 30u, 65535u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        VwRtn table[kTableRoom];
        for (int i = 0; i < kTableRoom; ++i) table[i] = Sentinel(i);
        getRtns(table, static_cast<uint16_t>(version));
        for (int i = 0; i < kTableRoom; ++i) {
            // Untouched is the default expectation. It also covers the four entries past
            // VW_RTN_COUNT, where a changed sentinel means the module wrote beyond the table.
            VwRtn expected = Sentinel(i);
            if (i < VW_RTN_COUNT && Reaches(i, version)) {
                // Only the first 19 names are initialised; the remaining pointers in kEntryNames
                // are null and must not be dereferenced below. An empty name, as at entries 15 and
                // 16, means that null is written there, which differs from leaving the sentinel.
                const char *name = i < 19 ? kEntryNames[i] : "";
                expected = *name ? reinterpret_cast<VwRtn>(module.Symbol(name)) : nullptr;
            }
            EXPECT_EQ(table[i], expected) << "entry " << i;
        }
    }
}

TEST(RoutineTable, LowerVersionKeepsWhatAHigherOneWrote) {
    LoadedModule module;
    auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(module.Symbol("VwGetRtns"));
    VwRtn table[VW_RTN_COUNT];
    getRtns(table, 30);
    // Version 18 stops short of entry 18, so the VwDoSpecial pointer stored by the call with 30
    // has to survive. Clearing the table first would lose it.
    getRtns(table, 18);
    EXPECT_EQ(table[VW_RTN_DO_SPECIAL], reinterpret_cast<VwRtn>(module.Symbol("VwDoSpecial")));
    // These are exported but have no place in the table, so a host can get them only by symbol
    // name.
    for (const char *name : {"VwGetSectionDataFunc", "VwSetSectionDataFunc", "SODummy"}) {
        for (VwRtn entry : table) EXPECT_NE(entry, reinterpret_cast<VwRtn>(module.Symbol(name)));
    }
}

// Called through the table on a live document, the routines that do
// nothing call no host function or file operation, change no byte of the
// Proc or the Stream, and VwDoSpecial answers 0.
TEST(RoutineTable, DoNothingRoutines) {
    LoadedModule module;
    ResetHost();
    ScriptedFile file("x");
    VwProc *proc = module.api().allocProc();
    ASSERT_NE(proc, nullptr);
    VwStream *stream = nullptr;
    module.api().localUp(file.file(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    // Copies the raw bytes of a record, so the comparison also covers reserved words and fields
    // that no accessor exposes.
    const auto bytesOf = [](const void *record, size_t size) {
        const auto *p = static_cast<const unsigned char *>(record);
        return std::vector<unsigned char>(p, p + size);
    };
    const std::vector<unsigned char> procBefore = bytesOf(proc, sizeof(VwProc));
    const std::vector<unsigned char> streamBefore = bytesOf(stream, sizeof(VwStream));
    // Recording starts after allocProc and localUp, as the host calls made in setting up would
    // otherwise break the check for an empty log.
    RecordHostCalls(true);

    auto doSpecial = module.Entry<decltype(&VwDoSpecial)>(VW_RTN_DO_SPECIAL);
    EXPECT_EQ(doSpecial(stream, 7, 9, proc), 0);
    EXPECT_EQ(doSpecial(stream, ~0u, ~0u, proc), 0);
    // With null for both records the routine can answer 0 only if it touches neither of them.
    EXPECT_EQ(doSpecial(nullptr, 7, 9, nullptr), 0);
    module.Entry<decltype(&VwStreamClose)>(VW_RTN_STREAM_CLOSE)(stream, proc);
    module.Entry<decltype(&VwStreamReadRecord)>(VW_RTN_STREAM_READ_RECORD)(stream, 3, proc);
    // The table has no entry for these two, so they are fetched by their exported names.
    reinterpret_cast<decltype(&VwGetSectionDataFunc)>(module.Symbol("VwGetSectionDataFunc"))();
    reinterpret_cast<decltype(&VwSetSectionDataFunc)>(module.Symbol("VwSetSectionDataFunc"))();

    EXPECT_TRUE(RecordedHostCalls().empty());
    EXPECT_EQ(file.CallText(), "");
    EXPECT_TRUE(bytesOf(proc, sizeof(VwProc)) == procBefore);
    EXPECT_TRUE(bytesOf(stream, sizeof(VwStream)) == streamBefore);
    VwHostFile *back = nullptr;
    // Teardown waits until the snapshots have been compared, because freeProc releases the very
    // record that procBefore was taken from.
    module.api().localDown(stream, &back);
    module.api().freeProc(proc);
    EXPECT_EQ(LiveBlocks(), 0u);
}

// --- Information codes --------------------------------------------------------------

// The bytes of a number as this platform stores it.
template <typename T>
std::vector<uint8_t> Native(T v) {
    // Copying the object representation keeps the expected rows valid on either byte order:
    // U16(400), which is 0x0190, gives 90 01 on a little-endian machine and 01 90 on a big-endian
    // one.
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}
std::vector<uint8_t> U16(uint16_t v) { return Native(v); }
std::vector<uint8_t> U32(uint32_t v) { return Native(v); }

TEST(ModuleInfo, EachCodeStoresItsValueInExactlyItsWidth) {
    LoadedModule module;
    struct Row {
        unsigned code;
        std::vector<uint8_t> bytes;  // empty: unknown code
    };
    // The length of each value is part of the expectation. Codes 10 and 13 both store zero, yet
    // one must write two bytes and the other four.
    const Row rows[] = {
        {0, {}},       {1, U16(4)},   {2, U16(64)},          {3, U16(16)},
        {4, U16(400)}, {5, U16(440)}, {6, U16(1)},           {7, U16(1043)},
        {10, U16(0)},  {11, U16(0)},  {12, U32(0x12345678)}, {13, U32(0)},
        {14, {}},      {255, {}},     {65535, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("code " + std::to_string(row.code));
        uint8_t buffer[32];
        // A filler that shows how far the module wrote. For a two-byte code, bytes 2 to 31 must
        // still be 0xEE; for an unknown code the whole buffer must be.
        std::memset(buffer, 0xEE, sizeof buffer);
        const int32_t known = module.api().getInfo(buffer, static_cast<uint16_t>(row.code));
        EXPECT_EQ(known, row.bytes.empty() ? 0 : 1);
        for (size_t i = 0; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], i < row.bytes.size() ? row.bytes[i] : 0xEE) << "byte " << i;
    }
}

TEST(ModuleInfo, BuildDateAndTimeAreFixedTexts) {
    LoadedModule module;
    struct Row {
        // The width includes the terminating zero: 12 for a date of 11 characters, 9 for a time of
        // 8. The pattern pads a one-digit day with a space, which keeps the date's length
        // constant.
        uint16_t code;
        size_t width;
        const char *pattern;
        const char *expected;
    } const rows[] = {
        {VW_INFO_BUILD_DATE, 12,
         "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) [0-9]{4}",
         VS_PCL_BUILD_DATE},
        {VW_INFO_BUILD_TIME, 9, "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]", VS_PCL_BUILD_TIME},
    };
    for (const Row &row : rows) {
        char buffer[16];
        // Non-zero, so a terminator found later was written by the module. 0x7F also reads back as
        // the same number whether char is signed or not, which the comparison with
        // buffer[row.width] relies on.
        std::memset(buffer, 0x7F, sizeof buffer);
        ASSERT_EQ(module.api().getInfo(buffer, row.code), 1);
        EXPECT_EQ(buffer[row.width - 1], '\0');
        EXPECT_EQ(buffer[row.width], 0x7F) << "wrote past the text";
        EXPECT_TRUE(std::regex_match(buffer, std::regex(row.pattern))) << buffer;
        EXPECT_STREQ(buffer, row.expected);
    }
}

// --- Exported data ---------------------------------------------------------------------

TEST(ExportedData, IdentificationRecordBytes) {
    LoadedModule module;
    const auto *id = static_cast<const uint8_t *>(module.Symbol("VwPclId"));
    ASSERT_NE(id, nullptr);
    // Zero-filled, so bytes not set below are expected to be zero. The number takes bytes 0 and 1,
    // 0x78 byte 2 and the 20 characters of the name bytes 3 to 22; the name's terminator comes
    // from the fill.
    uint8_t expected[360] = {};
    const uint16_t number = 1043;
    std::memcpy(expected, &number, sizeof number);
    expected[2] = 0x78;
    std::memcpy(expected + 3, "PC File 5.0 - Letter", 20);
    EXPECT_EQ(std::memcmp(id, expected, sizeof expected), 0);
    EXPECT_EQ(sizeof(VwFormatId), 360u);
}

TEST(ExportedData, VersionPointsAtTheMarkerAfterAnEmptyText) {
    LoadedModule module;
    // The exported symbol is itself a pointer variable, so its address has to be followed once
    // more to reach the text.
    const char *const *version = static_cast<const char *const *>(module.Symbol("version"));
    ASSERT_NE(version, nullptr);
    const char expected[31] = "\0ZEP_VER=" VW_MODULE_VERSION "\0";
    EXPECT_STREQ(*version, "");
    // A string comparison stops at the leading zero and cannot see the marker behind it, hence the
    // comparison of all 31 bytes.
    EXPECT_EQ(std::memcmp(*version, expected, sizeof expected), 0);
}

TEST(ExportedData, DotCommandTags) {
    LoadedModule module;
    const auto *tags = static_cast<const char *>(module.Symbol("VwPclInit"));
    ASSERT_NE(tags, nullptr);
    // Four tags of three characters and a zero each make 16 bytes. The order counts as well,
    // because VwStreamOpen puts entry i into the Proc's tag i.
    EXPECT_EQ(std::memcmp(tags, ".GR\0.EG\0.FO\0.FF\0", 16), 0);
}

// --- Proc allocation, user pair and save word --------------------------------------

class ProcLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHost();
        RecordHostCalls(true);
    }
    void TearDown() override {
        // Read before the reset, so that the reset cannot hide a block the test left behind.
        EXPECT_EQ(LiveBlocks(), 0u);
        ResetHost();
    }
    LoadedModule module;
};

TEST_F(ProcLifecycle, AllocLocksOnceAndFreeUnlocksThenFrees) {
    VwProc *proc = module.api().allocProc();
    ASSERT_NE(proc, nullptr);
    // Starts with all bits set, so reading 0 proves both that getData stored something and that a
    // new Proc's save word is zero.
    uint32_t word = 0xFFFFFFFF;
    module.api().getData(&word, proc);
    EXPECT_EQ(word, 0u);
    module.api().freeProc(proc);

    const auto calls = RecordedHostCalls();
    // The exact count also shows that getData makes no host call. It is an ASSERT because the
    // lines below index the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].call, HostCall::Alloc);
    EXPECT_GT(calls[0].argument, 0u);
    // The handle and the address are different things: Lock turns the first into the second, and
    // freeProc, given only the address, must still pass the handle to Unlock and Free.
    const uint64_t handle = calls[0].result;
    EXPECT_EQ(calls[1].call, HostCall::Lock);
    EXPECT_EQ(calls[1].argument, handle);
    EXPECT_EQ(calls[1].result, reinterpret_cast<uintptr_t>(proc));
    EXPECT_EQ(calls[2].call, HostCall::Unlock);
    EXPECT_EQ(calls[2].argument, handle);
    EXPECT_EQ(calls[3].call, HostCall::Free);
    EXPECT_EQ(calls[3].argument, handle);
}

TEST_F(ProcLifecycle, HostOutOfMemory) {
    struct Row {
        const char *name;
        HostCall failing;
        std::vector<HostCall> expected;
    } const rows[] = {
        {"alloc answers 0", HostCall::Alloc, {HostCall::Alloc}},
        // The handle is given back rather than leaked.
        {"lock gives no address",
         HostCall::Lock,
         {HostCall::Alloc, HostCall::Lock, HostCall::Free}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh host, so the log holds that row's calls alone.
        ResetHost();
        RecordHostCalls(true);
        FailHostCall(row.failing, 1);
        EXPECT_EQ(module.api().allocProc(), nullptr);
        std::vector<HostCall> made;
        for (const auto &call : RecordedHostCalls()) made.push_back(call.call);
        EXPECT_EQ(made, row.expected);
        // Checked within the loop, since the next row's reset comes before TearDown could notice a
        // leak. After a failed Lock the expected sequence has Free but no Unlock, as nothing was
        // locked.
        EXPECT_EQ(LiveBlocks(), 0u);
    }
}

TEST_F(ProcLifecycle, SaveWordRoundTripsAllBits) {
    VwProc *proc = module.api().allocProc();
    ASSERT_NE(proc, nullptr);
    for (const uint32_t value : {0xDEADBEEFu, 0x80000001u, 0u, 0xFFFFFFFFu}) {
        // The output starts as the complement of the value, so each bit is wrong until getData
        // stores it; a narrower copy would leave some of them wrong.
        uint32_t in = value, out = ~value;
        module.api().setData(&in, proc);
        module.api().getData(&out, proc);
        EXPECT_EQ(out, value);
    }
    module.api().freeProc(proc);
}

}  // namespace
