// make_letter SIZE_MIB FILE: writes a generated letter of SIZE_MIB MiB.
#include <cstdio>
#include <cstdlib>

#include "letter_gen.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_letter SIZE_MIB FILE\n");
        return 2;
    }
    const size_t mib = std::strtoul(argv[1], nullptr, 10);
    FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    // In 64 MiB pieces, so that a large letter needs little memory.
    const size_t piece = 64;
    for (size_t done = 0, n = 0; done < mib; done += piece, ++n) {
        const size_t size = (mib - done < piece ? mib - done : piece) << 20;
        std::string part = vs_bench::MakeLetter(size, static_cast<uint32_t>(12345 + n));
        if (n > 0) part.replace(0, 8, "filler\r\n");  // one header line only
        if (std::fwrite(part.data(), 1, part.size(), out) != part.size()) {
            std::perror(argv[2]);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
