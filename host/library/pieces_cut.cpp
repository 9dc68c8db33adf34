// Finding the cuts of a large letter.
#include "pieces_cut.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "full_io.h"

namespace vs_host {

size_t FindCut(const uint8_t *bytes, size_t size, size_t from) {
    while (from < size) {
        const void *found = std::memchr(bytes + from, '\n', size - from);
        if (found == nullptr) return 0;
        const size_t at = static_cast<size_t>(static_cast<const uint8_t *>(found) - bytes);
        if (bytes[at - 1] != '.' && bytes[at - 2] != '.') return at + 1;
        from = at + 1;
    }
    return 0;
}

uint64_t NextCut(int fd, uint64_t from, uint64_t *scanned) {
    // A line feed is usually a few dozen bytes away: a small first read,
    // larger ones while a long line goes on.
    constexpr size_t kFirstChunk = 4 * 1024, kLargestChunk = 256 * 1024;
    std::vector<uint8_t> chunk(kFirstChunk);
    // chunk[0] is the file's byte at `offset`; the two bytes before `from`
    // come first, so that every line feed has its two predecessors at hand.
    uint64_t offset = from - 2;
    size_t have = 0;
    for (;;) {
        if (have == chunk.size()) {
            std::memmove(chunk.data(), chunk.data() + have - 2, 2);
            offset += have - 2;
            have = 2;
            if (chunk.size() < kLargestChunk) chunk.resize(chunk.size() * 2);
        }
        const ssize_t n = ReadAt(fd, chunk.data() + have, chunk.size() - have, offset + have);
        if (n <= 0) {
            *scanned = offset + have;
            return 0;
        }
        const size_t unseen = std::max<size_t>(have, 2);
        have += static_cast<size_t>(n);
        const size_t cut = FindCut(chunk.data(), have, unseen);
        if (cut == 0) continue;
        // A piece needs a byte after the cut; a line feed that ends the
        // file ends the last piece instead.
        uint8_t after;
        if (cut < have || ReadAt(fd, &after, 1, offset + cut) == 1) return offset + cut;
        *scanned = offset + cut;
        return 0;
    }
}

}  // namespace vs_host
