// Converting a body into So routine calls: one row per behaviour that can
// go wrong, with the exact calls expected after the opening pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document.h"

using namespace vs_test;

namespace {

struct ReadRow {
    const char *name;
    std::string body;
    std::string calls;
    // Answers are given to the breaks in turn, and once they run out conversion goes on. A break
    // stops the read when the low 16 bits of its answer are not zero: 0x8000 stops, 65536 does
    // not.
    std::vector<int32_t> breakAnswers = {};
};

// Keeps failure output to the row's name; a body here can be 32768 bytes long.
void PrintTo(const ReadRow &row, std::ostream *os) { *os << row.name; }

// The header takes 4 bytes, so the body starts at file position 4.
std::string Letter(const std::string &body) { return ";1,\n" + body; }

class Conversion : public ::testing::TestWithParam<ReadRow> {};

TEST_P(Conversion, Calls) {
    const ReadRow &row = GetParam();
    Document doc(Letter(row.body), true);
    doc.so.SetBreakAnswers(row.breakAnswers);
    // The answer is 0 for a stopped read as well as for one that reached the end, so only the
    // recorded calls tell them apart.
    EXPECT_EQ(VwStreamRead(doc.stream, doc.proc), 0);
    EXPECT_EQ(doc.so.Body(), row.calls);
    EXPECT_TRUE(doc.so.wellFormed());
}

// Puts spaces only between the words, as the recorder's text has them: "x" three times gives "x x
// x".
std::string Repeat(const std::string &word, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + word;
    return s;
}

// How to work out a row: a line feed gives "␠ <1,0>". At the end of the data, a last line of at
// most two characters gives "␠ <2,0> <2,0>", while a longer one, or one with a dot command, gives
// "␠ <1,0> <2,0>". A matched tag on that last line removes the space. Dropped bytes do not add to
// the length, and a dot command takes the two bytes after its dot whatever they are, even a line
// feed.
INSTANTIATE_TEST_SUITE_P(
    Body, Conversion,
    ::testing::Values(
        ReadRow{"Empty", "", "␠ <2,0> <2,0>"}, ReadRow{"OneChar", "X", "X ␠ <2,0> <2,0>"},
        ReadRow{"TwoCharLastLine", "ab", "a b ␠ <2,0> <2,0>"},
        ReadRow{"ThreeCharLastLine", "abc", "a b c ␠ <1,0> <2,0>"},
        ReadRow{"LineFeedAtEnd", "Hello\n", "H e l l o ␠ <1,0> ␠ <2,0> <2,0>"},
        ReadRow{"TwoLines", "ab\ncd", "a b ␠ <1,0> c d ␠ <2,0> <2,0>"},
        ReadRow{"CarriageReturnDropped", "a\r\nb", "a ␠ <1,0> b ␠ <2,0> <2,0>"},
        ReadRow{"ZeroByteDropped", std::string("a\0b", 3), "a b ␠ <2,0> <2,0>"},
        ReadRow{"ControlBytesCarryNothing",
                "a\t\x01\x1f\x0c"
                "b",
                "a b ␠ <2,0> <2,0>"},
        ReadRow{"HighBytesUnsigned", "\x80\xff", "128 255 ␠ <2,0> <2,0>"},
        ReadRow{"DotCommandLine", ".FF\nx", ". F F ␠ <1,0> x ␠ <2,0> <2,0>"},
        ReadRow{"MatchedTagOnLastLineTakesNoSpace", ".FF", ". F F <1,0> <2,0>"},
        ReadRow{"SpaceAfterDotCommand", ".FF \n", ". F F ␠ ␠ <1,0> ␠ <2,0> <2,0>"},
        ReadRow{"TagCaseCounts", ".gr", ". g r ␠ <1,0> <2,0>"},
        ReadRow{"SpacesBeforeDot", "  .GR x\n", "␠ ␠ . G R ␠ x ␠ <1,0> ␠ <2,0> <2,0>"},
        ReadRow{"TabBeforeDot", "\t.EG", ". E G <1,0> <2,0>"},
        ReadRow{"DotAfterTextIsText", "Hello.GR", "H e l l o . G R ␠ <1,0> <2,0>"},
        ReadRow{"DotCommandAfterDotCommand", ".GR.FF", ". G R . F F <1,0> <2,0>"},
        // A match stays for the line: a later unmatched command does not undo it.
        ReadRow{"UnmatchedCommandAfterMatchedOneOnLastLine", ".FF.XY", ". F F . X Y <1,0> <2,0>"},
        ReadRow{"DotDot", "..GR", ". . G R ␠ <1,0> <2,0>"},
        ReadRow{"SpaceInsideDotCommand", ". GR", ". ␠ G R ␠ <1,0> <2,0>"},
        ReadRow{"LineFeedInsideDotCommand", ".\nHello", ". H e l l o ␠ <1,0> <2,0>"},
        ReadRow{"SplitTag", ".G\nR", ". G R ␠ <1,0> <2,0>"},
        ReadRow{"DotAsLastByte", "x\n.", "x ␠ <1,0> . ␠ <1,0> <2,0>"},
        ReadRow{"DataEndsInsideDotCommand", ".G", ". G ␠ <1,0> <2,0>"},
        ReadRow{"EveryTag", ".EG\n.FO\n.GR", ". E G ␠ <1,0> . F O ␠ <1,0> . G R <1,0> <2,0>"},
        ReadRow{"StopAtFirstLineEnd", "ab\ncd\n", "a b ␠ <1,0>", {1}},
        ReadRow{"StopAtClosingBreak", "ab\ncd", "a b ␠ <1,0> c d ␠ <2,0>", {0, 1}},
        ReadRow{"StopAfterLongLastLine", "abc", "a b c ␠ <1,0>", {1}},
        ReadRow{"StopAfterShortLastLine", "ab", "a b ␠ <2,0>", {1}},
        ReadRow{
            "OnlyLow16BitsCount", "ab\ncd", "a b ␠ <1,0> c d ␠ <2,0> <2,0>", {65536, 0x7FFF0000}},
        ReadRow{"AnswerBit8Stops", "ab\ncd", "a b ␠ <1,0>", {0x100}},
        ReadRow{"AnswerBit15Stops", "ab\ncd", "a b ␠ <1,0>", {0x8000}},
        ReadRow{"AnswerHighByteOfLow16Stops", "ab\ncd", "a b ␠ <1,0>", {0xFF00}},
        ReadRow{"NegativeAnswerStops", "ab\ncd", "a b ␠ <1,0>", {-1}},
        ReadRow{"Line32767", std::string(32767, 'x'), Repeat("x", 32767) + " ␠ <1,0> <2,0>"},
        // lineCount has wrapped to -32768.
        ReadRow{"Line32768", std::string(32768, 'x'), Repeat("x", 32768) + " ␠ <2,0> <2,0>"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(ConversionResume, StoppedReadResumesOnAFreshLine) {
    Document doc(Letter("ab\n.FF cd\nef"), true);
    doc.so.SetBreakAnswers({1});
    EXPECT_EQ(doc.Read(), "a b ␠ <1,0>");
    // The dot is again first on its line, so .FF is taken as a command after the stop. The short
    // last line "ef" then closes with <2,0> twice.
    EXPECT_EQ(doc.Read(), ". F F ␠ c d ␠ <1,0> e f ␠ <2,0> <2,0>");
    EXPECT_EQ(doc.Read(), "␠ <2,0> <2,0>");  // at the end: closes at once
}

TEST(ConversionResume, ReadFromAToldPosition) {
    Document doc(Letter("one\ntwo\nthree"), true);
    doc.so.SetBreakAnswers({1});
    doc.Read();
    uint32_t mark = 0;
    // Taken after the stop behind "one", so the mark is 8: 4 bytes of header and 4 of "one" with
    // its line feed.
    VwStreamTell(doc.stream, &mark);
    doc.so.SetBreakAnswers({0});
    doc.Read();
    // The read before this ran on to the end, so the text expected below can only come from going
    // back to the mark.
    VwStreamSeek(doc.stream, &mark);
    doc.so.SetBreakAnswers({});
    EXPECT_EQ(doc.Read(), "t w o ␠ <1,0> t h r e e ␠ <1,0> <2,0>");
}

TEST(ConversionResume, ReadFailureClosesAsTheEnd) {
    // The first buffer holds the header and 2044 bytes of the body; the
    // refill after them fails.
    Document doc(Letter(std::string(3000, 'x')), true);
    // Armed once the open has done its own read, so the count starts at the refill; true makes the
    // later reads fail too. The 2044 characters are the 2048-byte buffer less the 4-byte header.
    doc.file.Fail(FileOp::Read, 1, true);
    EXPECT_EQ(doc.Read(), Repeat("x", 2044) + " ␠ <1,0> <2,0>");
}

TEST(ConversionUnopened, NoTagsMeansNoMatch) {
    Document doc(".GR");  // VwStreamOpen never ran
    // The space before <1,0> is the evidence: after an open, .GR on the last line would match and
    // the space would be missing.
    EXPECT_EQ(doc.Read(), ". G R ␠ <1,0> <2,0>");
}

TEST(Section, OneCallWhateverTheStream) {
    Document doc(Letter("x"), true);
    // Drops what was recorded so far, so the text below is the work of VwStreamSection alone.
    doc.so.Clear();
    EXPECT_EQ(VwStreamSection(nullptr, doc.proc), 0);
    EXPECT_EQ(doc.so.text(), "<18:0,0,0>");
    // These are the calls of the open in the constructor, with 5 as the file's size;
    // VwStreamSection adds none.
    EXPECT_EQ(doc.file.CallText(), "seek(2,0) tell seek(0,5) seek(0,0) query tell64 read(2048)");
}

TEST(TypicalLetter, GivesExactlyTheCallsOfItsDescription) {
    Document doc(";3,\nDear Sir\n.FF\n");
    uint8_t info[64];
    EXPECT_EQ(VwStreamOpen(doc.stream, 0, nullptr, info, doc.proc), 0);
    EXPECT_EQ(doc.proc->headerValue, 3);
    EXPECT_EQ(VwStreamSection(doc.stream, doc.proc), 0);
    EXPECT_EQ(VwStreamRead(doc.stream, doc.proc), 0);
    // text() also shows what Body() leaves out: the section call and the pair that opens a read.
    // The final line feed leaves an empty last line, which closes with "␠ <2,0> <2,0>".
    EXPECT_EQ(doc.so.text(),
              "<18:0,0,0> <141:12,1,0,0> <3:14> D e a r ␠ S i r ␠ <1,0> . F F ␠ <1,0> "
              "␠ <2,0> <2,0>");
}

}  // namespace
