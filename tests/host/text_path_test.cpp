// The host library's text against the plainest writer of the same So routine calls.
// The reference drives the module itself, with the host library's code
// pages; the text under test comes from the library's converter.  The text
// path writes characters straight into its output block, trims
// trailing spaces there, carries blocks of nothing but spaces until it
// knows whether text follows, and cuts large letters into pieces converted
// on threads.  Random letters full of what stresses those paths (space runs
// and lines longer than a block or a piece, dot commands and line feeds at
// block and piece boundaries) must give, as one document and in pieces,
// exactly the text that appending one character at a time to a string
// gives, in every encoding.
//
// A fixed set of seeds runs by default.  VS_PCL_TEXT_PATH_SECONDS=N runs
// fresh seeds for N seconds instead (the fuzz stage does), and
// VS_PCL_TEXT_PATH_SEED=S replays the one letter that a failure names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "code_page.h"
#include "host_files.h"
#include "library_text.h"
#include "module_loader.h"
#include "output.h"
#include "temp_file.h"

using namespace vs_test;
using vs_host_library::CodePage;
using vs_host_library::CodePageFor;
using vs_host_library::Encoding;
using vs_host_library::EntryLength;
using vs_host_library::Output;
using vs_host_library::ToUtf8;
using vs_host_library::Utf8Room;

namespace {

// --- The reference: one append per character --------------------------------

struct ReferenceText {
    const CodePage *page;
    std::string text;
};

void ReferenceChar(int32_t ch, uintptr_t user1, uintptr_t) {
    ReferenceText *r = reinterpret_cast<ReferenceText *>(user1);
    const char *entry = r->page->entry[static_cast<uint8_t>(ch)];
    r->text.append(entry, EntryLength(entry));
}

// Trailing spaces go; a line end always adds a newline, the end of the
// document only when a line is open.
int32_t ReferenceBreak(int32_t kind, int32_t, uintptr_t user1, uintptr_t) {
    std::string &text = reinterpret_cast<ReferenceText *>(user1)->text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (kind == 1 || (!text.empty() && text.back() != '\n')) text += '\n';
    return 0;
}

// --- Random letters -----------------------------------------------------------

// The body's pieces, each drawn at random; the sizes straddle the 64 KiB
// output block, and with small pieces every line feed that can end a line
// is a cut.
class LetterMaker {
public:
    explicit LetterMaker(uint64_t seed) : random_(seed) {}

    std::string Make() {
        std::string letter = Pick(2) == 0 ? ";1,\n" : "x;7,rest\r\n";
        // The first block starts at the body's first text, so a first line
        // of exactly known length puts what follows at the block boundary.
        if (Pick(2) == 0) {
            std::string first(Output::kBlock - Pick(12), Pick(2) == 0 ? 'x' : ' ');
            first[0] = 'a';
            letter += first;
            Hazard(&letter);
        }
        const size_t parts = 1 + Pick(40);
        for (size_t i = 0; i < parts; ++i) Part(&letter);
        switch (Pick(4)) {
        case 0: letter += '\n' + Text(1 + Pick(3)); break;  // a short last line, no line feed
        case 1: letter += '\n'; break;
        default: break;  // whatever the last part left
        }
        return letter;
    }

private:
    size_t Pick(size_t n) { return static_cast<size_t>(random_() % n); }

    // Text bytes without spaces or line feeds: letters of the tags, a '.'
    // after text (no dot command then), and bytes on both sides of 127,
    // where the code page takes over from the bytes as they stand.
    std::string Text(size_t n) {
        static const char kBytes[] = "abcxyzGRFEO.\x7f\x80\xe9\xff";
        std::string text;
        for (size_t i = 0; i < n; ++i) text += kBytes[Pick(sizeof kBytes - 1)];
        return text;
    }

    // What cutting, trimming and dot commands can get wrong, in a few bytes,
    // half of the time at the start of a line, where a '.' opens a dot
    // command.
    void Hazard(std::string *letter) {
        if (Pick(2) == 0) *letter += '\n';
        static const char *const kHazards[] = {
            "\n",  "\r\n", "\n\n\n", " \n",  ".GR",   ".FF\n",  ".EG ",  ".FO\r\n", ".gr\n",
            ".\n", "..\n", "x.\n",   ".x\n", ".G\nR", "..GR\n", ".\n\n", " .FF \n", "\t.GR\n",
            "b",   "bc",   "  ",     ".",    "..",    "\n.",    "\n..",  "\n.\n",
        };
        *letter += kHazards[Pick(sizeof kHazards / sizeof kHazards[0])];
    }

    void Part(std::string *letter) {
        switch (Pick(14)) {
        case 0: *letter += std::string(1 + Pick(6), ' '); break;
        case 1:  // a space run of about a block or two, inside a line or trailing
            *letter += std::string(Output::kBlock * (1 + Pick(2)) - 700 + Pick(1400), ' ');
            break;
        case 2:  // a line longer than a block
            *letter += Text(Output::kBlock + Pick(Output::kBlock));
            break;
        case 3: *letter += static_cast<char>(Pick(32)); break;  // a control byte, or a line feed
        case 4: *letter += static_cast<char>(0x80 + Pick(128)); break;
        case 5:
        case 6: Hazard(letter); break;
        default: *letter += Text(1 + Pick(12)); break;
        }
    }

    std::mt19937_64 random_;
};

// --- The three conversions ----------------------------------------------------

// Code page 1252 has characters of one, two and three UTF-8 bytes above
// 127, as 437 has; 866 is nearly all two.
const Encoding kEncodings[] = {Encoding::Cp437, Encoding::Cp866, Encoding::Cp1252, Encoding::Latin1,
                               Encoding::Raw};
const char *const kEncodingNames[] = {"cp437", "cp866", "cp1252", "latin1", "raw"};

// Where two texts first differ, with a little of each around it.
::testing::AssertionResult SameText(const std::string &expected, const std::string &actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const size_t from = at < 16 ? 0 : at - 16;
    std::ostringstream why;
    why << "first difference at byte " << at << " (expected " << expected.size() << " bytes, got "
        << actual.size() << ")\n  expected: " << ::testing::PrintToString(expected.substr(from, 32))
        << "\n  got:      " << ::testing::PrintToString(actual.substr(from, 32));
    return ::testing::AssertionFailure() << why.str();
}

class TextPath : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vs_host::OpenModule(VS_PCL_MODULE_PATH, &api_, &error)) << error;
    }
    void TearDown() override { vs_host::CloseModule(&api_); }

    // The host's sequence for one document, with the reference routines.
    std::string Reference(const std::string &letter, Encoding encoding) {
        vs_host::MemoryFile file;
        vs_host::InitMemoryFile(&file, letter.data(), letter.size());
        ReferenceText text{&CodePageFor(encoding), {}};
        VwProc *proc = api_.allocProc();
        VwStream *stream = nullptr;
        api_.localUp(&file.ops, &stream, proc);
        api_.setSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&ReferenceChar), proc);
        api_.setSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&ReferenceBreak), proc);
        api_.setUser(reinterpret_cast<uintptr_t>(&text), 0, proc);
        char info[VW_FILEINFO_MIN_SIZE + 64] = {};
        EXPECT_EQ(api_.open(stream, 0, nullptr, info, proc), VW_OPEN_LETTER);
        api_.section(stream, proc);
        api_.read(stream, proc);
        api_.close(stream, proc);
        VwHostFile *back = nullptr;
        api_.localDown(stream, &back);
        api_.freeProc(proc);
        return text.text;
    }

    // One letter, every encoding: as one document, and in pieces of each
    // size on `jobs` threads.
    void ExpectSameText(const std::string &letter, const std::string &name,
                        std::initializer_list<size_t> pieceSizes, unsigned jobs) {
        TempFile file(letter);
        for (size_t e = 0; e < std::size(kEncodings); ++e) {
            LibraryText converters(kEncodingNames[e]);
            const std::string expected = Reference(letter, kEncodings[e]);
            const auto where = [&](const std::string &how) {
                return name + ", " + kEncodingNames[e] + ", " + how;
            };
            ASSERT_TRUE(SameText(expected, converters.Whole(file.fd()))) << where("one document");
            for (size_t pieceBytes : pieceSizes) {
                ASSERT_TRUE(SameText(expected, converters.Pieces(file.fd(), jobs, pieceBytes)))
                    << where("pieces of " + std::to_string(pieceBytes) + " bytes on " +
                             std::to_string(jobs) + " threads");
            }
        }
    }

    // A random letter, cut into tiny pieces and into pieces of up to a few
    // blocks.
    void ExpectSameText(uint64_t seed) {
        std::mt19937_64 random(seed);
        const size_t tinyPieces = 2 + static_cast<size_t>(random() % 15);
        const size_t largePieces = 1 + static_cast<size_t>(random() % (4 * Output::kBlock));
        const unsigned jobs = 2 + static_cast<unsigned>(random() % 3);
        ExpectSameText(LetterMaker(seed).Make(), "seed " + std::to_string(seed),
                       {tinyPieces, largePieces}, jobs);
    }

    vs_host::ModuleApi api_;
};

uint64_t FromEnvironment(const char *name, uint64_t otherwise) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

TEST_F(TextPath, RandomLettersAgreeWithTheReference) {
    const uint64_t replay = FromEnvironment("VS_PCL_TEXT_PATH_SEED", 0);
    const uint64_t seconds = FromEnvironment("VS_PCL_TEXT_PATH_SECONDS", 0);
    if (replay != 0) {
        ExpectSameText(replay);
    } else if (seconds == 0) {
        for (uint64_t seed = 1; seed <= 32 && !HasFatalFailure(); ++seed) ExpectSameText(seed);
    } else {
        const uint64_t base = std::random_device()() | 1u << 31;  // clear of the fixed seeds
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        uint64_t seed = base;
        while (std::chrono::steady_clock::now() < end && !HasFatalFailure()) ExpectSameText(seed++);
        std::printf("%llu letters from seed %llu\n", static_cast<unsigned long long>(seed - base),
                    static_cast<unsigned long long>(base));
    }
}

// A first line of text, or of a space run after one letter, that reaches a
// few bytes short of or past the end of the first output block, then what
// a block change can get wrong: the end of the data, spaces, a line end,
// text of one and of several bytes a character, a dot command, and every
// byte from 32 up in a row.
TEST_F(TextPath, LinesEndingAtABlockBoundary) {
    std::string everyByte;
    for (int b = ' '; b < 256; ++b) everyByte += static_cast<char>(b);
    const std::string kTails[] = {"",   " ",   "  ",   "b",     " b",    "\xc4",
                                  "\n", " \n", "\n\n", ".FF\n", "  \n.", everyByte};
    for (char fill : {'x', ' '}) {
        for (size_t length = Output::kBlock - 8; length <= Output::kBlock + 1; ++length) {
            std::string first(length, fill);
            first[0] = 'a';
            for (const std::string &tail : kTails) {
                ExpectSameText(";1,\n" + first + tail,
                               std::string("'") + fill + "' line of " + std::to_string(length) +
                                   " then " + ::testing::PrintToString(tail),
                               {2}, 2);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The window routine alone against one entry a byte, in every encoding,
// on text as dense with bytes above 127 as a Russian letter, as sparse as
// an English one and between: at each density it takes a different mix of
// its paths (runs copied whole, one, two or more such bytes among
// sixteen), and at every length up to a few hundred bytes past the 512 it
// looks at first, each of its loops ends at every place in a run.  Bytes
// just past the text must not be read into it.
TEST(ToUtf8, AgreesWithOneEntryAByte) {
    const struct {
        const char *name;
        unsigned highPerMille;
    } kDensities[] = {{"none", 0}, {"sparse", 3}, {"3%", 30}, {"dense", 200}, {"all", 1000}};
    constexpr size_t kMost = 700;
    for (const auto &density : kDensities) {
        std::mt19937_64 random(density.highPerMille);
        std::string bytes(kMost + 64, '\x80');  // high bytes past the end, where no read may look
        for (size_t i = 0; i < kMost; ++i) {
            const bool high = random() % 1000 < density.highPerMille;
            bytes[i] = static_cast<char>(high ? 0x80 + random() % 128 : 32 + random() % 95);
        }
        for (int e = 0; e < static_cast<int>(vs_host_library::kEncodingCount); ++e) {
            const CodePage &page = CodePageFor(static_cast<Encoding>(e));
            std::string expected;
            std::string out(Utf8Room(kMost), '\0');
            for (size_t n = 0; n <= kMost; ++n) {
                if (n > 0) {
                    const char *entry = page.entry[static_cast<uint8_t>(bytes[n - 1])];
                    expected.append(entry, EntryLength(entry));
                }
                char *const end = ToUtf8(page, bytes.data(), n, out.data());
                ASSERT_TRUE(SameText(expected, std::string(out.data(), end)))
                    << density.name << ", encoding " << e << ", " << n << " bytes";
            }
        }
    }
}

}  // namespace
