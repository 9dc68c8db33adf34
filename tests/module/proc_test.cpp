// The Proc's layout as the module sees it: its zero fill, the number to
// slot map, the default fill and the call of So routines through slots.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "default_slots.h"
#include "document.h"
#include "heap_count.h"

using namespace vs_test;

namespace {

// The declared slot order, as rows of (first position, last position,
// first number); positions 128 and 129 belong to no number.
struct Run {
    // Positions count from 1 and both ends belong to the run. Numbers rise in step with positions,
    // so {8, 32, 2} sends numbers 2 to 26 to positions 8 to 32.
    int first, last, number;
};
// Together the runs hold each number from 1 to 150 once, except 119 and 120, which have no slot.
const Run kDeclaredOrder[] = {
    {1, 1, 1},       {2, 3, 138},     {4, 4, 129},     {5, 5, 146},     {6, 7, 131},
    {8, 32, 2},      {33, 34, 135},   {35, 38, 27},    {39, 39, 113},   {40, 43, 109},
    {44, 48, 31},    {49, 49, 104},   {50, 83, 36},    {84, 84, 122},   {85, 90, 70},
    {91, 91, 114},   {92, 119, 76},   {120, 123, 105}, {124, 127, 115}, {130, 130, 121},
    {131, 136, 123}, {137, 137, 130}, {138, 139, 133}, {140, 140, 137}, {141, 141, 140},
    {142, 142, 143}, {143, 144, 141}, {145, 146, 144}, {147, 150, 147},
};

// Finds the run that holds the number and adds its distance from the run's start: 142 falls in
// {143, 144, 141}, giving 143 + (142 - 141) = 144.
int ExpectedPosition(int number) {
    for (const Run &run : kDeclaredOrder) {
        if (number >= run.number && number <= run.number + (run.last - run.first))
            return run.first + (number - run.number);
    }
    // Positions start at 1, so 0 is free to mean that the number has no slot.
    return 0;
}

// Only the address counts here: the tests look for it in the slots and do not call it.
void Marker() {}
const VwSoRtn kMarker = &Marker;

// Gives each test a Proc whose slots VwLocalUp has filled, and checks afterwards that no block
// outlives it.
class ProcSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHost();
        // Counted before the Proc and the Stream exist, so that TearDown can expect the very same
        // number once both are gone.
        heapAtStart = HeapBlocksLive();
        proc = VwAllocProc();
        ASSERT_NE(proc, nullptr);
        VwHostFile *unused = nullptr;
        VwLocalUp(unused, &stream, proc);
    }
    void TearDown() override {
        VwHostFile *file;
        // The Stream goes before the Proc it was set up with; the block counts mean something only
        // after both calls.
        VwLocalDown(stream, &file);
        VwFreeProc(proc);
        EXPECT_EQ(LiveBlocks(), 0u);
        EXPECT_EQ(HeapBlocksLive(), heapAtStart) << "heap blocks kept";
    }
    // Turns a position counted from 1 into an index counted from 0.
    VwSoRtn Slot(int position) const { return proc->soRoutines[position - 1]; }

    VwProc *proc = nullptr;
    VwStream *stream = nullptr;
    int64_t heapAtStart = 0;
};

TEST(ProcRecord, NewProcIsZeroButItsHandle) {
    ResetHost();
    RecordHostCalls(true);
    VwProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    const auto calls = RecordedHostCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argument, sizeof(VwProc));
    // Zeroed with memset rather than an initialiser, because memcmp below also compares any
    // padding bytes.
    VwProc zero;
    std::memset(&zero, 0, sizeof zero);
    zero.memHandle = static_cast<VwMemHandle>(calls[0].result);
    EXPECT_EQ(std::memcmp(proc, &zero, sizeof zero), 0);
    VwFreeProc(proc);
}

TEST(ProcRecord, FreeWithoutHandleCallsNoHost) {
    ResetHost();
    VwProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    // Kept aside so that the last call can still free the block; without it the test itself would
    // leak the Proc.
    const VwMemHandle handle = proc->memHandle;
    proc->memHandle = 0;
    RecordHostCalls(true);
    VwFreeProc(proc);
    VwFreeProc(nullptr);
    EXPECT_TRUE(RecordedHostCalls().empty());
    proc->memHandle = handle;
    VwFreeProc(proc);
}

TEST_F(ProcSlots, DefaultFillLeavesOnlyPositions128And129Null) {
    EXPECT_EQ(SlotsOffTheDefaultFill(proc), std::vector<int>{});
}

using ProcBytes = std::array<unsigned char, sizeof(VwProc)>;

ProcBytes BytesOf(const VwProc *proc) {
    ProcBytes bytes;
    std::memcpy(bytes.data(), proc, bytes.size());
    return bytes;
}

// Runs a little past both ends of 1 to 150, so the numbers just outside are tried as well.
TEST_F(ProcSlots, EveryNumberReachesItsOwnSlotOnly) {
    proc->user1 = 0x1111;  // fields beside the slots hold something to lose
    proc->user2 = 0x2222;
    proc->saveWord = 0x3333;
    for (int number = -2; number <= 152; ++number) {
        SCOPED_TRACE("number " + std::to_string(number));
        VwHostFile *file;
        VwLocalDown(stream, &file);
        VwLocalUp(nullptr, &stream, proc);  // back to the default fill
        // The whole record changes by the one slot and nothing else: a
        // number without a slot changes no byte at all.
        ProcBytes wantBytes = BytesOf(proc);
        const int expected = ExpectedPosition(number);
        if (expected != 0) {
            // Patches the expected image by hand: number 2 has position 8, so the marker goes 7
            // slots past the start of soRoutines.
            std::memcpy(
                wantBytes.data() + offsetof(VwProc, soRoutines) + (expected - 1) * sizeof(VwSoRtn),
                &kMarker, sizeof kMarker);
        }
        VwSetSoRtn(static_cast<int16_t>(number), kMarker, proc);
        ASSERT_TRUE(BytesOf(proc) == wantBytes);
        ASSERT_EQ(SlotsOffTheDefaultFill(proc, expected, kMarker), std::vector<int>{});
    }
}

TEST_F(ProcSlots, OutOfRangeNumbersAndNullRoutines) {
    const ProcBytes before = BytesOf(proc);
    // 119 and 120 lie between valid numbers yet have no slot; the others lie outside 1 to 150, up
    // to both limits of int16_t.
    for (const int16_t number : {int16_t{0}, int16_t{-1}, int16_t{151}, int16_t{32767},
                                 int16_t{-32768}, int16_t{119}, int16_t{120}})
        VwSetSoRtn(number, kMarker, proc);
    EXPECT_TRUE(BytesOf(proc) == before) << "a number without a slot changed the Proc";

    VwSetSoRtn(1, kMarker, proc);
    // A null routine is not stored as null: it puts the default routine back.
    VwSetSoRtn(1, nullptr, proc);
    EXPECT_EQ(Slot(1), vs_pcl::DummyRtn());
}

TEST_F(ProcSlots, LocalUpReplacesEarlierRoutines) {
    // Numbers 141 and 2 belong to positions 143 and 8, the two slots checked at the end.
    VwSetSoRtn(141, kMarker, proc);
    VwSetSoRtn(2, kMarker, proc);
    VwHostFile *file;
    VwLocalDown(stream, &file);
    VwLocalUp(nullptr, &stream, proc);
    EXPECT_EQ(Slot(143), vs_pcl::DummyRtn());
    EXPECT_EQ(Slot(8), vs_pcl::DummyRtn());
}

TEST(SoCalls, UserPairAndSlotAreReadAtEachCall) {
    Document doc(";1,\nab\ncd", true);
    ASSERT_EQ(doc.openAnswer, 0);
    // A second recorder takes over between two reads: the next read speaks
    // to it alone.
    SoRecorder other;
    doc.Read();
    // The header ";1," and its line feed take four bytes, so position 4 is the letter a. The
    // temporary array lives until the call returns.
    VwStreamSeek(doc.stream, std::array<uint32_t, 1>{4}.data());
    other.Install(&VwSetSoRtn, &VwSetUser, doc.proc);
    // Emptied after the first read, so any text found in it later would have come from the second.
    doc.so.Clear();
    VwStreamRead(doc.stream, doc.proc);
    EXPECT_EQ(doc.so.text(), "");
    EXPECT_EQ(other.Body(), "a b \u2420 <1,0> c d \u2420 <2,0> <2,0>");
    EXPECT_TRUE(other.wellFormed());
}

TEST(SoCalls, AHostWithoutBreakRoutineGetsTheWholeDocument) {
    Document doc(";1,\nab\ncd\nef", true);
    VwSetSoRtn(VW_SO_BREAK, nullptr, doc.proc);  // SODummy in its place
    EXPECT_EQ(doc.Read(), "a b \u2420 c d \u2420 e f \u2420");
}

}  // namespace
