// SHA-256 of an input's bytes for the manifest.  On POSIX with nettle,
// loaded when a manifest is asked for (libarchive depends on it, so it is
// there wherever pcl2txt reads archives; digest_posix.cpp); on Windows with
// the system's CNG, bcrypt.dll (digest_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pcl2txt {

class Sha256 {
public:
    // Empty, or why the hash cannot be had.
    static std::string Unavailable();

    Sha256();
    void Update(const void *data, size_t n);
    // The digest in lower-case hex; the object is spent.
    std::string Hex();

private:
    // The 32 bytes of the digest (each system's).
    void Finish(uint8_t *digest);
    // nettle's struct sha256_ctx (108 bytes in nettle 3), opaque here so
    // that no header is needed where nettle's is not installed for the
    // target; its calls take a pointer to it.  On Windows, the hash's handle.
    alignas(16) unsigned char context_[256];
};

}  // namespace pcl2txt
