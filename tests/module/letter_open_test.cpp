// Recognising a letter by its header line: the answer, the header value
// and where the body starts, for the separators, their near misses and
// numbers that wrap; and what the open writes into FileInfo and the Proc.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "document.h"
#include "stack_pattern.h"

using namespace vs_test;

namespace {

struct OpenRow {
    std::string file;
    int32_t answer;
    int32_t headerValue;
    std::string body;  // the bytes the Stream serves after the open
};

void PrintTo(const OpenRow &row, std::ostream *os) { *os << ::testing::PrintToString(row.file); }

std::string Rest(VwStream *stream) {
    std::string rest;
    for (int32_t b; (b = vs_pcl::StreamGetByte(stream)) >= 0;) rest += static_cast<char>(b);
    return rest;
}

class Recognition : public ::testing::TestWithParam<OpenRow> {};

TEST_P(Recognition, AnswerHeaderValueAndBody) {
    const OpenRow &row = GetParam();
    Document doc(row.file, true);
    EXPECT_EQ(doc.openAnswer, row.answer);
    EXPECT_EQ(doc.proc->headerValue, row.headerValue);
    if (row.answer == VW_OPEN_LETTER) {
        EXPECT_EQ(Rest(doc.stream), row.body);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HeaderLine, Recognition,
    ::testing::Values(OpenRow{"", 9, 0, ""}, OpenRow{";", 9, 0, ""}, OpenRow{";,\n", 9, 0, ""},
                      OpenRow{";,\nX", 0, 0, "X"}, OpenRow{";12,\nX", 0, 12, "X"},
                      OpenRow{";12,\n", 9, 12, ""}, OpenRow{";12,abc", 9, 12, ""},
                      OpenRow{";123", 9, 12, ""},  // the last byte is not accumulated
                      OpenRow{"abc;12,xyz\nbody", 0, 12, "body"}, OpenRow{"a,b;12,\nX", 0, 12, "X"},
                      OpenRow{"\n;3,\nX", 0, 3, "X"}, OpenRow{";12,\r\nX", 0, 12, "X"},
                      OpenRow{";1a,\nX", 0, 59, "X"}, OpenRow{";-1,\nX", 0, -29, "X"},
                      OpenRow{";;5,\nX", 0, 115, "X"},
                      // A byte of 0x80 and above counts as unsigned, whatever the sign of char.
                      OpenRow{";\xE9,\nX", 0, 0xE9 - '0', "X"},
                      OpenRow{";4294967295,\nX", 0, -1, "X"}, OpenRow{";4294967296,\nX", 0, 0, "X"},
                      OpenRow{";2147483648,\nX", 0, INT32_MIN, "X"},
                      OpenRow{";12\nbody,more\nrest", 0, 876893, "rest"},
                      OpenRow{"no separator here\n", 9, 0, ""}, OpenRow{"x;1,\n", 9, 1, ""},
                      OpenRow{"x;1,\nY", 0, 1, "Y"},
                      OpenRow{";7,\nline one\nline two\n", 0, 7, "line one\nline two\n"}));

TEST(Open, WritesFileInfoAndTheDocumentFields) {
    Document doc(";1,\nX");
    uint8_t info[64];
    std::memset(info, 0xEE, sizeof info);
    uint32_t word = 0xABCD;
    VwSetData(&word, doc.proc);
    EXPECT_EQ(VwStreamOpen(doc.stream, 77, &word, info, doc.proc), 0);

    uint8_t expected[64];
    std::memset(expected, 0xEE, sizeof expected);
    const uint8_t kind[8] = {0x78, 0, 0, 0, 0, 1, 1, 0};
    std::memcpy(expected, kind, sizeof kind);
    std::memcpy(expected + 24, "PC File 5.0 - Letter", 21);
    EXPECT_EQ(std::memcmp(info, expected, sizeof info), 0);

    VwGetData(&word, doc.proc);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(doc.proc->stream, doc.stream);
    EXPECT_EQ(doc.proc->openCode, 7);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(doc.proc->tags[i], VwPclInit[i]);
}

TEST(Open, LearnsTheSizeFromTheEndAndScansFromTheStart) {
    Document doc(";5,\nbody");
    uint8_t info[64];
    EXPECT_EQ(VwStreamOpen(doc.stream, 0, nullptr, info, doc.proc), 0);
    EXPECT_EQ(doc.file.CallText(), "seek(2,0) tell seek(0,8) seek(0,0) query tell64 read(2048)");
    EXPECT_EQ(doc.Tell(), 4u);
}

// A tell that answers 0 and stores nothing: the size is 0, whatever the
// stack held, so the header cannot end within it.
TEST(Open, TellThatStoresNothingGivesSizeZero) {
    Document doc(";5,\nbody");
    doc.file.SetTellStoresNothing(true);
    uint8_t info[64];
    FillStackBelow();
    EXPECT_EQ(VwStreamOpen(doc.stream, 0, nullptr, info, doc.proc), 9);
    EXPECT_EQ(doc.file.CallText(), "seek(2,0) tell seek(0,0) seek(0,0) query tell64 read(2048)");
    EXPECT_EQ(doc.proc->headerValue, 0);
}

// Host failures during the open: the answer, the header value, the reads
// made, and for a letter the first read's calls after the opening pair.
struct OpenFaultRow {
    const char *name;
    std::function<void(ScriptedFile &)> arm;
    int32_t answer;
    int32_t headerValue;
    uint32_t reads;    // read calls the open made
    std::string body;  // letters only
};

void PrintTo(const OpenFaultRow &row, std::ostream *os) { *os << row.name; }

class OpenFault : public ::testing::TestWithParam<OpenFaultRow> {};

TEST_P(OpenFault, AnswerAndWhatFollows) {
    const OpenFaultRow &row = GetParam();
    Document doc(";5,\nbody");
    row.arm(doc.file);
    uint8_t info[64];
    EXPECT_EQ(VwStreamOpen(doc.stream, 0, nullptr, info, doc.proc), row.answer);
    EXPECT_EQ(doc.proc->headerValue, row.headerValue);
    EXPECT_EQ(doc.file.Count(FileOp::Read), row.reads);
    if (row.answer == VW_OPEN_LETTER) {
        EXPECT_EQ(doc.Read(), row.body);
    }
    EXPECT_TRUE(doc.file.FaultInjected());
}

INSTANTIATE_TEST_SUITE_P(
    Open, OpenFault,
    ::testing::Values(
        // Without the end there is no size: nothing fits in it.
        OpenFaultRow{"SeekToTheEndFails", [](ScriptedFile &f) { f.Fail(FileOp::Seek, 1); }, 9, 0, 1,
                     ""},
        OpenFaultRow{"TellAtTheEndFails", [](ScriptedFile &f) { f.Fail(FileOp::Tell, 1); }, 9, 0, 1,
                     ""},
        // One request per byte counted up to the size, and the number's first.
        OpenFaultRow{"EveryReadFails", [](ScriptedFile &f) { f.Fail(FileOp::Read, 1, true); }, 9, 0,
                     9, ""},
        // The header was read before the reads failed: a letter with no body.
        OpenFaultRow{"ReadsFailAfterTheHeader",
                     [](ScriptedFile &f) {
                         f.SetReadLimit(4);
                         f.Fail(FileOp::Read, 2, true);
                     },
                     0, 5, 1, "␠ <2,0> <2,0>"}),
    [](const auto &param) { return std::string(param.param.name); });

}  // namespace
