// The strict header check.
#include "header_check.h"

#include <cstdio>

namespace vs_host_library {

namespace {

// The ';', ten digits and the byte after them make kHeaderCheckBytes, 12; an eleventh digit lands
// in that last byte, so the excess still shows.
constexpr size_t kMaxDigits = 10;

std::string Byte(unsigned char b) {
    char text[16];
    // Spaces, control bytes and bytes from 127 up go out as hex, so a space reads "byte 0x20".
    if (b > ' ' && b < 127)
        std::snprintf(text, sizeof text, "'%c'", b);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", b);
    return text;
}

}  // namespace

std::string LooseHeaderReason(const unsigned char *bytes, size_t n) {
    if (n == 0 || bytes[0] != ';')
        return n == 0 ? "empty" : "starts with " + Byte(bytes[0]) + ", not ';'";
    size_t digits = 0;
    while (1 + digits < n && bytes[1 + digits] >= '0' && bytes[1 + digits] <= '9') ++digits;
    if (digits > kMaxDigits) return "more than 10 digits after ';'";
    // Has to come before the read below: for ";12", n is 3 and digits 2, so bytes[3] would lie
    // past the end.
    if (1 + digits == n) return "ends after ';' and " + std::to_string(digits) + " digits";
    const unsigned char after = bytes[1 + digits];
    if (after != ',')
        return Byte(after) + " after ';'" + (digits == 0 ? "" : " and the digits") +
               ", not a digit or ','";
    if (digits == 0) return "no number between ';' and ','";
    return "";
}

}  // namespace vs_host_library
