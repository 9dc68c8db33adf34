// The buffered reader over the host's file: the Stream record, its
// per-byte step, the cursor that long runs of bytes are taken with, and
// the operations the letter code moves it with.
#pragma once

#include <cassert>
#include <cstdint>

#include "vs_pcl/vs_pcl.h"

struct VwStream {
    int32_t remaining;    // buffered bytes not yet taken
    uint32_t filled;      // bytes the last read placed in the buffer
    int64_t bufferPos;    // file position of buffer[0], or of the next read
    const uint8_t *next;  // next byte to take, valid while remaining > 0
    VwHostFile *hostFile;
    uint8_t *buffer;
    uint32_t capacity;  // size of buffer, asked of every read
};

namespace vs_pcl {

constexpr uint32_t kDefaultBufferBytes = 2048;
// Option values from VW_OPTION_BUFFER_KIB_LIMIT up would make buffers
// whose counts the signed remaining field cannot hold.

// What holds whenever the host can look at the Stream.
inline void AssertStreamInvariants(const VwStream *stream) {
    assert(stream->filled <= stream->capacity);
    assert(stream->remaining >= 0);
    assert(static_cast<uint32_t>(stream->remaining) <= stream->filled);
    assert(stream->remaining == 0 ||
           stream->next ==
               stream->buffer + (stream->filled - static_cast<uint32_t>(stream->remaining)));
    (void)stream;
}

// A new Stream over file with a buffer of option 112 KiB, or the default
// size when the host has no usable value; null when the Stream or its
// buffer cannot be allocated (nothing then stays allocated).
VwStream *StreamCreate(VwHostFile *file);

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

// The buffered bytes not yet taken, held by a loop in locals so that taking
// a byte stores nothing.  The Stream itself is behind until Publish: a loop
// publishes before it calls anything that may tell or seek, and returns
// only from a published place or a refill, which leaves the Stream right.
struct StreamCursor {
    const uint8_t *next;
    const uint8_t *end;

    explicit StreamCursor(const VwStream *stream)
        : next(stream->next), end(stream->next + stream->remaining) {
        AssertStreamInvariants(stream);
    }

    void Publish(VwStream *stream) const {
        assert(next <= end);
        assert(next == end || end == stream->buffer + stream->filled);
        stream->next = next;
        stream->remaining = static_cast<int32_t>(end - next);
    }

    // The next byte, 0 to 255, or -1 when none can be had.
    int32_t Take(VwStream *stream) {
        if (__builtin_expect(next != end, 1)) return *next++;
        return Refill(stream);
    }

    // Refills once the run is used up and takes the new run's first byte.
    // The refill sets every field it reads or leaves behind, so the cursor
    // need not be published first.
    int32_t Refill(VwStream *stream) {
        assert(next == end);
        const int32_t first = StreamRefill(stream);
        next = stream->next;
        end = stream->next + stream->remaining;
        return first;
    }
};

}  // namespace vs_pcl
