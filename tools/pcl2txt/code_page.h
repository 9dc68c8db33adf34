// Decoding the letter's bytes 32 to 255 into UTF-8: the DOS code page 437
// the letters were written in, Latin-1, or the bytes as they stand.
#pragma once

#include <cstdint>
#include <string>

namespace pcl2txt {

enum class Encoding { Cp437, Latin1, Raw };

bool ParseEncoding(const std::string &name, Encoding *encoding);

// The encoded bytes of every byte value, at most 3 each.
struct CodePage {
    uint8_t length[256];
    char bytes[256][4];
};

const CodePage &CodePageFor(Encoding encoding);

}  // namespace pcl2txt
