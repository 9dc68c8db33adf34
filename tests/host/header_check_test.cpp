// The strict header check: the stored letters' ';', one to ten digits and
// ',' pass; every other start is refused with the reason a person reads.
#include "header_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One start of a file and the verdict expected on it; the test compares the whole reason, so a
// change of wording must be made here too.
struct HeaderCase {
    const char *what;
    std::string bytes;
    const char *reason;  // empty: a stored letter's header
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeaderCase.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.what; }

// TenDigits and ElevenDigits hold the limit from both sides. A hex escape runs on over hex digits,
// so "\x1b;1," is right only because ';' is not one.
const HeaderCase kHeaderCases[] = {
    {"OneDigit", ";1,PC File 5.0 letter\n", ""},
    {"TenDigits", ";1234567890,", ""},
    {"NothingAfterTheComma", ";37,", ""},
    {"Empty", "", "empty"},
    {"NoSemicolon", "x;1,\n", "starts with 'x', not ';'"},
    {"ControlFirst", "\x1b;1,", "starts with byte 0x1B, not ';'"},
    {"SpaceFirst", " ;1,", "starts with byte 0x20, not ';'"},
    {"ElevenDigits", ";12345678901,", "more than 10 digits after ';'"},
    {"EndsAfterTheSemicolon", ";", "ends after ';' and 0 digits"},
    {"EndsAfterTheDigits", ";123", "ends after ';' and 3 digits"},
    {"NoNumber", ";,", "no number between ';' and ','"},
    {"LetterAfterTheSemicolon", ";a,b\n", "'a' after ';', not a digit or ','"},
    {"SpaceAfterTheDigits", ";12 ,", "byte 0x20 after ';' and the digits, not a digit or ','"},
    {"HighByteAfterTheDigits", ";1\xe9,", "byte 0xE9 after ';' and the digits, not a digit or ','"},
};

class LooseHeaderReasonCase : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LooseHeaderReasonCase, SaysWhyTheStartIsNoStoredLetters) {
    const HeaderCase &c = GetParam();
    // The size goes along with the bytes, so the literal's closing NUL is not part of the input.
    EXPECT_EQ(vs_host_library::LooseHeaderReason(
                  reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size()),
              c.reason);
}

// The names become parts of test names: they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(HeaderCheck, LooseHeaderReasonCase, ::testing::ValuesIn(kHeaderCases),
                         [](const auto &c) { return std::string(c.param.what); });

}  // namespace
