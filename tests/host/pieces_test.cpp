// Cutting a letter into pieces: where a cut may fall, the file that shows a
// piece to the module, and the stitched text of pieces, which must equal
// the text of one conversion of the whole letter byte for byte, whatever
// the letter and however small the pieces.
#include "pieces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host_files.h"
#include "library_text.h"
#include "piece_file.h"
#include "pieces_cut.h"
#include "temp_file.h"

using namespace vs_host_library;
using namespace vs_host;
using namespace vs_test;

namespace {

struct CutCase {
    const char *name;
    std::string bytes;
    size_t from;
    size_t cut;  // 0: none
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class FindCutCase : public ::testing::TestWithParam<CutCase> {};

TEST_P(FindCutCase, CutsOnlyWhereALineSurelyEnds) {
    const CutCase &c = GetParam();
    EXPECT_EQ(FindCut(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), c.from),
              c.cut);
}

const CutCase kCutCases[] = {
    {"PlainLineFeed", "ab\ncd", 2, 3},
    {"DotJustBefore", "a.\nb\ncd", 2, 5},
    {"DotTwoBefore", "a.b\nc\nd", 2, 6},
    {"DotCommandG", "x.G\n.FF\nyz", 2, 8},
    {"DotDot", "x..\n..\nqq\nr", 2, 10},
    {"CarriageReturnLineFeed", "ab\r\ncd", 2, 4},
    {"DotCarriageReturnLineFeed", "a.\r\nb\r\nc", 2, 7},
    {"DotsAfterTheLineFeedDoNotMatter", "ab\n..", 2, 3},
    {"LineFeedAtFromCounts", "xy\nz", 2, 3},
    {"LineFeedBeforeFromIsNotLooked", "x\nyz", 2, 0},
    {"NoLineFeed", "abcdef", 2, 0},
    {"OnlyUnsafeLineFeeds", "a.\n.\n.\n", 2, 0},
    {"LineFeedLast", "ab\n", 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Pieces, FindCutCase, ::testing::ValuesIn(kCutCases),
                         [](const auto &param) { return std::string(param.param.name); });

// NextCut reads in chunks of growing size: a line feed and the dots before
// it may straddle a chunk's end wherever that falls, so every pattern is
// tried at every offset over the first few chunks.
TEST(NextCut, PatternsAtEveryOffset) {
    constexpr size_t kFrom = 100, kSpan = 20000, kSize = kFrom + kSpan + 16;
    struct Pattern {
        const char *name;
        std::vector<std::pair<size_t, char>> marks;  // offsets from p
        uint64_t cut;                                // from p
    };
    const Pattern patterns[] = {
        {"LineFeed", {{0, '\n'}}, 1},
        {"DotJustBefore", {{0, '.'}, {1, '\n'}, {5, '\n'}}, 6},
        {"DotTwoBefore", {{0, '.'}, {2, '\n'}, {4, '\n'}}, 5},
        {"DotsThenLineFeeds", {{0, '.'}, {1, '\n'}, {2, '\n'}, {3, '\n'}}, 4},
    };
    std::string bytes(kSize, 'x');
    TempFile file(bytes);
    for (const Pattern &pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        for (size_t p = kFrom; p < kFrom + kSpan; ++p) {
            for (const auto &[at, byte] : pattern.marks)
                ASSERT_EQ(pwrite(file.fd(), &byte, 1, p + at), 1);
            uint64_t scanned = 0;
            const uint64_t cut = NextCut(file.fd(), kFrom, &scanned);
            for (const auto &[at, byte] : pattern.marks)
                ASSERT_EQ(pwrite(file.fd(), "x", 1, p + at), 1);
            ASSERT_EQ(cut, p + pattern.cut) << "pattern at " << p;
        }
    }
}

TEST(NextCut, NoCutBeforeTheEnd) {
    struct Case {
        const char *name;
        std::string bytes;
        uint64_t scanned;
    };
    const Case cases[] = {
        {"NoLineFeedOverManyChunks", std::string(1 << 20, 'x'), 1 << 20},
        {"LineFeedEndsTheFile", std::string(9999, 'x') + "\n", 10000},
        {"LineFeedsOnlyBeforeFrom", "x\n\n" + std::string(5000, 'x'), 5003},
        {"OnlyUnsafeLineFeeds", std::string(200, 'x') + ".\n.\n..\n.x\nx", 211},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        uint64_t scanned = 0;
        EXPECT_EQ(NextCut(file.fd(), 100, &scanned), 0u);
        EXPECT_EQ(scanned, c.scanned);
    }
}

// A piece reads as its header line and then its window of the file; its
// size at the end never wraps below its header line, even past 4 GiB.
TEST(PieceFile, ShowsHeaderThenWindow) {
    TempFile file("0123456789");
    PieceFile piece;
    InitPieceFile(&piece, file.fd(), kPieceHeader, 3, 7);
    VwHostFile *ops = &piece.ops;
    char buffer[32] = {};
    uint32_t count = 0;
    ASSERT_EQ(ops->read(ops, buffer, 6, &count), 0);
    EXPECT_EQ(std::string(buffer, count), ";1,\n34");
    ASSERT_EQ(ops->read(ops, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(std::string(buffer, count), "56");
    ASSERT_EQ(ops->seek(ops, VW_SEEK_END, 0), 0);
    uint32_t end = 0;
    ASSERT_EQ(ops->tell(ops, &end), 0);
    EXPECT_EQ(end, 8u);
    ASSERT_EQ(ops->seek(ops, VW_SEEK_SET, 2), 0);
    ASSERT_EQ(ops->read(ops, buffer, 3, &count), 0);
    EXPECT_EQ(std::string(buffer, count), ",\n3");
    // The 64-bit pair is offered, so that the module reads on past 4 GiB.
    EXPECT_EQ(ops->query(ops, VW_QUERY_SEEK64, 0), 0);
    EXPECT_NE(ops->seek64, nullptr);
    EXPECT_NE(ops->tell64, nullptr);
}

TEST(PieceFile, SizeBeyond4GiBStaysAbove32BitWrap) {
    TempFile file("");
    ASSERT_EQ(ftruncate(file.fd(), (int64_t{1} << 32) + 1), 0);  // sparse
    PieceFile piece;
    InitPieceFile(&piece, file.fd(), kPieceHeader, 0, PieceFile::kToEnd);
    VwHostFile *ops = &piece.ops;
    ASSERT_EQ(ops->seek(ops, VW_SEEK_END, 0), 0);
    uint32_t end = 0;
    ASSERT_EQ(ops->tell(ops, &end), 0);
    EXPECT_EQ(end, UINT32_MAX);
    int64_t end64 = 0;
    ASSERT_EQ(ops->tell64(ops, &end64), 0);
    EXPECT_EQ(end64, (int64_t{1} << 32) + 5);
    // The bytes past 4 GiB are read where they lie, through the 64-bit seek.
    ASSERT_EQ(pwrite(file.fd(), "far", 3, (int64_t{1} << 32) - 2), 3);
    ASSERT_EQ(ops->seek64(ops, VW_SEEK_SET, (int64_t{1} << 32) + 2), 0);  // the header's 4 first
    char buffer[8] = {};
    uint32_t count = 0;
    ASSERT_EQ(ops->read(ops, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(std::string(buffer, count), "far");
}

// --- Stitched text against one whole conversion ---------------------------------

// The module reads through a buffer of 1 KiB, so that even small letters
// take several reads.
class Stitching : public ::testing::Test {
protected:
    // Every piece size from the smallest up, on one and several threads.
    void ExpectSameText(const std::string &letter, const std::string &encoding = "cp437") {
        LibraryText converters(encoding, 1);
        TempFile file(letter);
        const std::string whole = converters.Whole(file.fd());
        for (size_t pieceBytes : {2, 3, 4, 5, 7, 16, 61, 1000}) {
            for (unsigned jobs : {1u, 3u}) {
                ASSERT_EQ(converters.Pieces(file.fd(), jobs, pieceBytes), whole)
                    << "pieces of " << pieceBytes << " on " << jobs << " threads";
            }
        }
    }
};

TEST_F(Stitching, CuttingHazards) {
    const struct {
        const char *name;
        std::string body;
    } cases[] = {
        {"DotOneBeforeLineFeed", "ab.\ncd.\nef\n.\n.\nx\n"},
        {"DotTwoBeforeLineFeed", "a.b\n.c\ncd\n.x\n.y\nz"},
        {"DotCommandsSwallowingLineFeeds", ".G\nR\n..\n.\n\nx.G\n.G\n..\n..\n.GR\n.FF\nend"},
        {"TagMatchedAtTheEndOfData", "line one\nline two\n.FF"},
        {"TagLineThenTextAtEnd", ".GR\n.EG\n.FO\n.FF\nabc"},
        {"CarriageReturnLineFeed", "one\r\ntwo.\r\n.\r\n.G\r\nthree\r\n\r\n"},
        {"LineLongerThanAPiece", std::string(3000, 'w') + "\nshort\n" + std::string(2000, 'v')},
        {"NoLineFeedAtAll", std::string(5000, 'n')},
        {"DotCommandsAtAPieceStart", "a\n.GR x\nb\n.FF\n.gr\n..GR\n.\tGR\n  .EG\n\t.FO\nc\n"},
        {"TrailingSpacesAndBlankLines", "a   \n   \n\n\n b  \n  .GR  \n    "},
        {"DroppedBytes", std::string("a\0b\n\x01.\x02\n\x1b\x7f\n", 11) + "\x80\xff\n"},
        {"ShortLastLines", "abc\nab\na\n"},
        {"EmptyLinesOnly", "\n\n\n\n\n\n\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameText(";12,\n" + c.body);
        ExpectSameText("x;7,rest\r\n" + c.body, "latin1");
    }
}

// Letters drawn from the bytes that matter to lines and dot commands.
TEST_F(Stitching, RandomLetters) {
    const std::string alphabet = std::string("..\n\n\n\r GRFEO.abc\t") + '\0' + "\xe9\x80";
    std::mt19937 random(20261222);
    for (int n = 0; n < 60; ++n) {
        std::string letter = ";1,\n";
        const size_t size = 1 + random() % 3000;
        for (size_t i = 0; i < size; ++i) letter += alphabet[random() % alphabet.size()];
        SCOPED_TRACE(letter);
        ExpectSameText(letter);
    }
}

// A letter that begins inside its file (a standard input partly read by
// another) converts in pieces as the letter alone does.
TEST_F(Stitching, LetterFromAnOffset) {
    const std::string letter = ";1,\nab\ncd.\n.\nef\n" + std::string(50, 'g') + "\nh\n";
    TempFile alone(letter);
    TempFile behind(";9,before\n" + letter);
    LibraryText converters("cp437", 1);
    const std::string want = converters.Whole(alone.fd());
    for (unsigned jobs : {1u, 3u}) {
        const PiecesAnswer answer = converters.Pieces(behind.fd(), jobs, 4, 10);
        EXPECT_EQ(answer.result, VS_PCL_OK);
        EXPECT_EQ(answer.text, want) << jobs << " threads";
    }
}

TEST_F(Stitching, NotALetterGivesNoText) {
    TempFile file("no header here\n" + std::string(100, 'x'));
    LibraryText converters("cp437");
    const PiecesAnswer answer = converters.Pieces(file.fd(), 2, 8, 0);
    EXPECT_EQ(answer.result, VS_PCL_NOT_LETTER);
    EXPECT_EQ(answer.text, "");
}

}  // namespace
