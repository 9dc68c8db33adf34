// Deterministic letters for benchmarks: lines of 40 to 100 characters with
// some bytes of 128 and above, dot-command lines, and a few CR and tab
// bytes, after a header line.
#pragma once

#include <cstdint>
#include <string>

namespace vs_bench {

inline std::string MakeLetter(size_t bytes, uint32_t seed = 12345) {
    static const char kWords[] =
        "the quick brown fox jumps over lazy dog and then some letters follow "
        "with accounts orders invoices dear sir madam regards yours truly ";
    std::string s = ";1987,\r\n";
    s.reserve(bytes + 128);
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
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

}  // namespace vs_bench
