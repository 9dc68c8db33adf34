// make_letter [--typical] SIZE_MIB FILE: writes a generated letter of
// SIZE_MIB MiB: MakeLetter's (3% of its bytes above 127), or with
// --typical MakeTypicalLetter's, all ASCII.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "letter_gen.h"

int main(int argc, char **argv) {
    const bool typical = argc == 4 && std::strcmp(argv[1], "--typical") == 0;
    if (argc != 3 && !typical) {
        std::fprintf(stderr, "usage: make_letter [--typical] SIZE_MIB FILE\n");
        return 2;
    }
    const size_t mib = std::strtoul(argv[argc - 2], nullptr, 10);
    const char *path = argv[argc - 1];
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    // In 64 MiB pieces, so that a large letter needs little memory.
    const size_t piece = 64;
    for (size_t done = 0, n = 0; done < mib; done += piece, ++n) {
        const size_t size = (mib - done < piece ? mib - done : piece) << 20;
        const uint32_t seed = static_cast<uint32_t>(12345 + n);
        std::string part =
            typical ? vs_bench::MakeTypicalLetter(size, seed) : vs_bench::MakeLetter(size, seed);
        if (n > 0) part.replace(0, 8, "filler\r\n");  // one header line only
        if (std::fwrite(part.data(), 1, part.size(), out) != part.size()) {
            std::perror(path);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
