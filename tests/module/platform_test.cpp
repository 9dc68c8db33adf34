// What the platform decides, against the figures the public header states
// for each platform: the Proc's size and slot offsets, the routine table's
// entry width, the byte order of the numbers given to the host, and 64-bit
// file positions through the 64-bit pair.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "document.h"

using namespace vs_test;

namespace {

struct Platform {
    const char *name;
    size_t pointerWidth;
    bool bigEndian;
    size_t procSize;
    size_t firstSlot;  // byte offset of slot position 1
};

const Platform kPlatforms[] = {
    {"x86-64", 8, false, 1296, 64},
    {"aarch64", 8, false, 1296, 64},
    {"s390x", 8, true, 1296, 64},
    {"i686", 4, false, 652, 36},
};

#if defined(__x86_64__)
const char *const kThisPlatform = "x86-64";
#elif defined(__aarch64__)
const char *const kThisPlatform = "aarch64";
#elif defined(__s390x__)
const char *const kThisPlatform = "s390x";
#elif defined(__i386__)
const char *const kThisPlatform = "i686";
#else
const char *const kThisPlatform = nullptr;
#endif

const Platform *ThisPlatform() {
    for (const Platform &p : kPlatforms)
        if (kThisPlatform != nullptr && std::strcmp(p.name, kThisPlatform) == 0) return &p;
    return nullptr;
}

#define REQUIRE_STATED_PLATFORM(p)                                               \
    const Platform *p = ThisPlatform();                                          \
    if (p == nullptr) GTEST_SKIP() << "no figures are stated for this platform"; \
    SCOPED_TRACE(p->name)

// The bytes of value as the platform's row says they lie in memory.
std::vector<uint8_t> Stored(uint32_t value, size_t width, bool bigEndian) {
    std::vector<uint8_t> bytes(width);
    for (size_t i = 0; i < width; ++i) {
        const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[i] = static_cast<uint8_t>(value >> shift);
    }
    return bytes;
}

std::vector<uint8_t> BytesAt(const void *address, size_t width) {
    const auto *bytes = static_cast<const uint8_t *>(address);
    return std::vector<uint8_t>(bytes, bytes + width);
}

size_t OffsetIn(const VwProc &proc, const void *field) {
    return static_cast<size_t>(static_cast<const char *>(field) -
                               reinterpret_cast<const char *>(&proc));
}

TEST(Platform, ProcSizeAndSlotOffsets) {
    REQUIRE_STATED_PLATFORM(p);
    EXPECT_EQ(sizeof(void *), p->pointerWidth);
    EXPECT_EQ(sizeof(VwProc), p->procSize);
    VwProc proc{};
    for (size_t position = 1; position <= 150; ++position)
        ASSERT_EQ(OffsetIn(proc, &proc.soRoutines[position - 1]),
                  p->firstSlot + p->pointerWidth * (position - 1))
            << "slot position " << position;
    // After the slots: the user pair, a reserved word and the handle, each
    // pointer-wide, ending the record.
    const size_t afterSlots = p->firstSlot + 150 * p->pointerWidth;
    EXPECT_EQ(OffsetIn(proc, &proc.user1), afterSlots);
    EXPECT_EQ(OffsetIn(proc, &proc.user2), afterSlots + p->pointerWidth);
    EXPECT_EQ(OffsetIn(proc, &proc.memHandle), afterSlots + 3 * p->pointerWidth);
    EXPECT_EQ(sizeof proc.memHandle, p->pointerWidth);

    // The size a host's memory handles are asked for.
    ResetHost();
    RecordHostCalls(true);
    VwProc *allocated = VwAllocProc();
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(RecordedHostCalls().at(0).argument, p->procSize);
    VwFreeProc(allocated);
}

TEST(Platform, RoutineTableEntriesArePointerWide) {
    REQUIRE_STATED_PLATFORM(p);
    EXPECT_EQ(sizeof(VwRtn), p->pointerWidth);
    const size_t written = VW_RTN_COUNT * p->pointerWidth;
    std::vector<uint8_t> table(written + 16, 0xEE);
    VwGetRtns(reinterpret_cast<VwRtn *>(table.data()), VW_INTERFACE_VERSION);
    VwRtn first;
    std::memcpy(&first, table.data(), sizeof first);
    EXPECT_EQ(first, reinterpret_cast<VwRtn>(&VwStreamOpen));
    VwRtn doSpecial;
    std::memcpy(&doSpecial, table.data() + VW_RTN_DO_SPECIAL * p->pointerWidth, sizeof doSpecial);
    EXPECT_EQ(doSpecial, reinterpret_cast<VwRtn>(&VwDoSpecial));
    EXPECT_EQ(BytesAt(table.data() + 34 * p->pointerWidth, 2 * p->pointerWidth),
              std::vector<uint8_t>(2 * p->pointerWidth, 0));
    EXPECT_EQ(BytesAt(table.data() + written, 16), std::vector<uint8_t>(16, 0xEE))
        << "wrote past entry 35";
}

TEST(Platform, NumbersForTheHostAreInThePlatformsByteOrder) {
    REQUIRE_STATED_PLATFORM(p);
    EXPECT_EQ(BytesAt(&VwPclId, 2), Stored(1043, 2, p->bigEndian)) << "VwPclId.id";
    struct Row {
        uint16_t code;
        uint32_t value;
        size_t width;
    } const rows[] = {{4, 400, 2}, {VW_INFO_ID, 1043, 2}, {VW_INFO_MAGIC, 0x12345678, 4}};
    for (const Row &row : rows) {
        uint8_t buffer[4] = {};
        ASSERT_EQ(VwGetInfo(buffer, row.code), 1);
        EXPECT_EQ(BytesAt(buffer, row.width), Stored(row.value, row.width, p->bigEndian))
            << "information code " << row.code;
    }
    Document doc(";1,\nx");
    const uint32_t in = 0x11223344;
    VwSetData(&in, doc.proc);
    EXPECT_EQ(BytesAt(&doc.proc->saveWord, 4), Stored(in, 4, p->bigEndian));
    uint32_t out = 0;
    VwGetData(&out, doc.proc);
    EXPECT_EQ(out, in);
}

// Reading on past 4 GiB, the 64-bit pair receives the whole position, also
// where pointers and longs are 32 bits wide.
TEST(Platform, PositionsPast4GiBReachTheSeek64PairWhole) {
    Document doc("");
    const int64_t far = (int64_t{5} << 30) + 3;
    doc.stream->bufferPos = far;
    doc.file.ClearCalls();
    EXPECT_EQ(vs_pcl::StreamGetByte(doc.stream), -1);
    EXPECT_EQ(doc.file.CallText(), "query tell64 seek64(0," + std::to_string(far) + ") read(2048)");
    EXPECT_EQ(doc.stream->bufferPos, far);
}

}  // namespace
