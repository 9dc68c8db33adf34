// File names as pcl2txt's messages show them: plain names as they stand,
// any other quoted so that a shell reads it back and no byte of it can
// forge a line or drive the terminal.
#include "quote.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct QuoteCase {
    const char *what;
    std::string name;
    std::string shown;
};
void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.what; }

const QuoteCase kQuoteCases[] = {
    {"PlainName", "letters/letter.pcl", "letters/letter.pcl"},
    {"EveryPlainPunctuation", "+,-./:=@_%^", "+,-./:=@_%^"},
    {"Utf8AsItStands", "caf\xc3\xa9.pcl", "caf\xc3\xa9.pcl"},
    {"StandardInput", "-", "-"},
    {"EmptyName", "", "''"},
    {"Space", "my letter.pcl", "'my letter.pcl'"},
    {"ShellCharacters", "a;b$(c)*", "'a;b$(c)*'"},
    {"SingleQuote", "it's", "'it'\\''s'"},
    {"NewlineInside", "a\nb", "'a'$'\\n''b'"},
    {"NamedEscapesInARun", "a\t\r\n", "'a'$'\\t\\r\\n'"},
    {"EscapeSequenceFirst", "\x1b[31mred", "''$'\\033''[31mred'"},
    {"DeleteLast", "x\x7f", "'x'$'\\177'"},
    {"NulInside", std::string("a\0b", 3), "'a'$'\\000''b'"},
};

class QuotedNameCase : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedNameCase, ShowsTheNameSafely) {
    EXPECT_EQ(pcl2txt::QuotedName(GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Quote, QuotedNameCase, ::testing::ValuesIn(kQuoteCases),
                         [](const auto &c) { return std::string(c.param.what); });

TEST(Message, NamesTheFileQuotedThenTheCause) {
    EXPECT_EQ(pcl2txt::Message("a b", "cannot read"), "pcl2txt: 'a b': cannot read\n");
}

}  // namespace
