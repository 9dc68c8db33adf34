// The digest in hex, on every system.
#include "digest.h"

namespace pcl2txt {

std::string Sha256::Hex() {
    uint8_t digest[32];
    Finish(digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

}  // namespace pcl2txt
