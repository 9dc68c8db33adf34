// Deterministic letters for benchmarks.  MakeLetter: lines of 40 to 100
// characters with some bytes of 128 and above, dot-command lines, and a
// few CR and tab bytes, after a header line.  MakeTypicalLetter: what
// letters mostly are, lines of printable ASCII words with paragraph breaks
// and now and then a dot-command line.
#pragma once

#include <cstdint>
#include <string>

namespace vs_bench {

// The same linear congruential sequence for every letter kind.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : x_(seed) {}
    uint32_t operator()() {
        x_ = x_ * 1664525u + 1013904223u;
        return x_ >> 8;
    }

private:
    uint32_t x_;
};

inline std::string MakeLetter(size_t bytes, uint32_t seed = 12345) {
    static const char kWords[] =
        "the quick brown fox jumps over lazy dog and then some letters follow "
        "with accounts orders invoices dear sir madam regards yours truly ";
    std::string s = ";1987,\r\n";
    s.reserve(bytes + 128);
    Sequence next(seed);
    while (s.size() < bytes) {
        const uint32_t kind = next() % 20;
        if (kind == 0) {
            static const char *const kCommands[] = {".GR\n", ".EG\n", ".FO\n", ".FF\n", ".XY\n"};
            s += kCommands[next() % 5];
            continue;
        }
        const size_t length = 40 + next() % 61;
        for (size_t i = 0; i < length; ++i) {
            const uint32_t r = next() % 100;
            if (r < 3)
                s += static_cast<char>(128 + next() % 128);
            else if (r < 4)
                s += '\t';
            else
                s += kWords[next() % (sizeof kWords - 1)];
        }
        if (kind == 1) s += '\r';
        s += '\n';
    }
    s.resize(bytes);
    return s;
}

inline std::string MakeTypicalLetter(size_t bytes, uint32_t seed = 12345) {
    static const char *const kWords[] = {
        "the",      "of",        "and",      "to",       "a",       "in",    "your",
        "order",    "we",        "have",     "is",       "for",     "that",  "on",
        "with",     "our",       "as",       "will",     "be",      "at",    "Thank",
        "you",      "letter",    "March",    "invoice",  "account", "boxes", "index",
        "cards",    "warehouse", "morning",  "Friday.",  "please,", "Dear",  "sincerely,",
        "regards.", "payment",   "received", "delivery", "12"};
    static const char *const kCommands[] = {".GR\n", ".FO\n", ".FF\n", ".EG\n"};
    std::string s = ";1,\n";
    s.reserve(bytes + 128);
    Sequence next(seed);
    while (s.size() < bytes) {
        const uint32_t kind = next() % 16;
        if (kind == 0) {
            s += kCommands[next() % 4];
            continue;
        }
        if (kind == 1) {
            s += '\n';  // between paragraphs
            continue;
        }
        if (kind == 2) s += "  ";
        const size_t length = 30 + next() % 46;
        const size_t start = s.size();
        while (s.size() - start < length) {
            s += kWords[next() % (sizeof kWords / sizeof kWords[0])];
            s += ' ';
        }
        s.back() = '\n';
    }
    s.resize(bytes);
    return s;
}

}  // namespace vs_bench
