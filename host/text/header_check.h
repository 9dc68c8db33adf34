// The strict judgement of a letter's header, on top of the module's:
// the module takes any file with a ';', a ',' and a line feed in that order,
// which most programs and many text files have; stored letters begin with
// ';', one to ten decimal digits and ','.  The rest of the header line is
// not judged.
#pragma once

#include <cstddef>
#include <string>

namespace vs_host_library {

// The bytes the check needs from the start of the file.
constexpr size_t kHeaderCheckBytes = 12;

// Empty when the file's first `n` bytes begin as a stored letter's header,
// else why not, for "not a letter (loose header: REASON)".
std::string LooseHeaderReason(const unsigned char *bytes, size_t n);

}  // namespace vs_host_library
