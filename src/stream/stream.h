// The buffered reader over the host's file: the Stream record, its
// per-byte step and the operations the letter code moves it with.
#pragma once

#include <cstdint>

#include "vs_pcl/vs_pcl.h"

struct VwStream {
    int32_t remaining;   // buffered bytes not yet taken
    uint32_t filled;     // bytes the last read placed in the buffer
    int64_t bufferPos;   // file position of buffer[0], or of the next read
    const uint8_t *next; // next byte to take, valid while remaining > 0
    VwHostFile *hostFile;
    uint8_t *buffer;
    uint32_t capacity;   // size of buffer, asked of every read
};

namespace vs_pcl {

constexpr uint32_t kDefaultBufferBytes = 2048;
// Option values from here up would make buffers whose counts the signed
// remaining field cannot hold.
constexpr uint32_t kMaxBufferKib = 2097152;

// Reads the next buffer at the position where the last one ended.  Returns
// its first byte (0 to 255), or -1 at the end of the file or when the host
// failed; the next request then asks the host again from the same place.
int32_t StreamRefill(VwStream *stream);

// Moves the read position to offset from the start (origin other than 2)
// or to offset from the end (origin 2).  Returns 0, or -1 when the host
// failed.
int32_t StreamReposition(VwStream *stream, uint32_t offset, int16_t origin);

// The next byte, 0 to 255, or -1 when none can be had.  Only an exhausted
// buffer costs a call.
inline int32_t StreamGetByte(VwStream *stream) {
    if (--stream->remaining < 0) return StreamRefill(stream);
    return *stream->next++;
}

// The file position of the next byte to take, in 32 bits.
inline uint32_t StreamPosition(const VwStream *stream) {
    return stream->filled + static_cast<uint32_t>(stream->bufferPos) -
           static_cast<uint32_t>(stream->remaining);
}

}  // namespace vs_pcl
