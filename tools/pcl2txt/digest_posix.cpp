// nettle's SHA-256, found by name in the library the first time.
#include <cstdint>
#include <iterator>

#include "digest.h"
#include "loaded_library.h"

namespace pcl2txt {

namespace {

// Computes SHA-256 through three nettle functions looked up by name at run time. Load fills this
// table on its first call, and its static initialiser makes concurrent callers wait and keeps the
// outcome, success or failure, for the rest of the process. A Sha256 runs init when constructed,
// update for each piece and digest at the end, all on the state in context_.
struct Nettle {
    void (*init)(void *context);
    void (*update)(void *context, size_t length, const uint8_t *data);
    void (*digest)(void *context, size_t length, uint8_t *digest);
};

const Nettle *Load(std::string *failure) {
    static Nettle nettle;
    static std::string why;
    static const bool loaded = [] {
        const LoadedCall calls[] = {
            {"nettle_sha256_init", &nettle.init},
            {"nettle_sha256_update", &nettle.update},
            {"nettle_sha256_digest", &nettle.digest},
        };
        return LoadCalls(PCL2TXT_NETTLE, calls, std::size(calls), &why);
    }();
    *failure = why;
    return loaded ? &nettle : nullptr;
}

}  // namespace

std::string Sha256::Unavailable() {
    std::string why;
    return Load(&why) != nullptr ? std::string() : "cannot compute SHA-256: " + why;
}

// Only made once Unavailable() has answered empty.
Sha256::Sha256() {
    std::string why;
    Load(&why)->init(context_);
}

void Sha256::Update(const void *data, size_t n) {
    std::string why;
    // nettle takes the length before the data, the reverse of this method's order.
    Load(&why)->update(context_, n, static_cast<const uint8_t *>(data));
}

void Sha256::Finish(uint8_t *digest) {
    std::string why;
    Load(&why)->digest(context_, 32, digest);
}

}  // namespace pcl2txt
