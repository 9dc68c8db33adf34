// Decoding the letter's bytes 32 to 255 into UTF-8: the DOS code page 437
// the letters were mostly written in, the other DOS code pages of Europe,
// Windows-1252, Latin-1, or the bytes as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vs_host_library {

enum class Encoding { Cp437, Cp850, Cp852, Cp865, Cp866, Cp1252, Latin1, Raw };
constexpr size_t kEncodingCount = static_cast<size_t>(Encoding::Raw) + 1;

bool ParseEncoding(const std::string &name, Encoding *encoding);
// The message for a name ParseEncoding does not take, with every name it
// does: "unknown encoding 'x' (cp437, ibm437, ...; raw)".
std::string UnknownEncoding(const std::string &name);

// Every byte value's encoding in one 4-byte entry: up to 3 UTF-8 bytes,
// then their count in the last byte, so that one load and one store put a
// character out.
struct CodePage {
    char entry[256][4];
};
inline uint8_t EntryLength(const char entry[4]) { return static_cast<uint8_t>(entry[3]); }

const CodePage &CodePageFor(Encoding encoding);

// The room ToUtf8 needs for n bytes: three a byte, and a little for the
// whole words it stores past its end.
constexpr size_t Utf8Room(size_t n) { return 3 * n + 32; }

// Writes the n bytes at `bytes` through the code page to `to`, which has
// Utf8Room(n) bytes of room, and returns the end of what it wrote.
char *ToUtf8(const CodePage &page, const char *bytes, size_t n, char *to);

// True when none of the n bytes at `bytes` is above 127: every code page
// writes them as they stand.
bool AllAscii(const char *bytes, size_t n);

}  // namespace vs_host_library
