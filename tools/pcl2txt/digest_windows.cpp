// SHA-256 with Windows' CNG (bcrypt.dll), which every Windows has.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdint>
#include <cstring>

#include "digest.h"

namespace pcl2txt {

namespace {

// The algorithm's provider, opened once; null when it cannot be.
BCRYPT_ALG_HANDLE Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0
                   ? opened
                   : nullptr;
    }();
    return provider;
}

BCRYPT_HASH_HANDLE HashOf(const unsigned char *context) {
    BCRYPT_HASH_HANDLE hash;
    std::memcpy(&hash, context, sizeof hash);
    return hash;
}

}  // namespace

std::string Sha256::Unavailable() {
    return Provider() != nullptr ? std::string()
                                 : "cannot compute SHA-256: bcrypt.dll has no SHA-256";
}

// Only made once Unavailable() has answered empty; the hash object is the
// system's (no buffer of ours).
Sha256::Sha256() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0);
    std::memcpy(context_, &hash, sizeof hash);
}

void Sha256::Update(const void *data, size_t n) {
    // In parts of at most 1 GiB: the count is 32-bit.
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    while (n > 0) {
        const ULONG part = static_cast<ULONG>(n < (size_t{1} << 30) ? n : size_t{1} << 30);
        BCryptHashData(HashOf(context_), const_cast<PUCHAR>(bytes), part, 0);
        bytes += part;
        n -= part;
    }
}

void Sha256::Finish(uint8_t *digest) {
    BCRYPT_HASH_HANDLE hash = HashOf(context_);
    BCryptFinishHash(hash, digest, 32, 0);
    BCryptDestroyHash(hash);
}

}  // namespace pcl2txt
