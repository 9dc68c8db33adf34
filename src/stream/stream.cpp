// Making the Stream, refilling and repositioning it through the host's
// file, and the exported routines that free and position it.
#include "stream.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace vs_pcl {

namespace {

// The buffer holds nothing and the next refill reads at bufferPos.
inline void Empty(VwStream *stream) {
    stream->filled = 0;
    stream->remaining = 0;
}

// Makes the host's file stand at position, checking first where it is:
// the host may have moved it since the last read.  False when a seek failed.
bool PlaceFile(VwHostFile *file, int64_t position) {
    if (file->query(file, VW_QUERY_SEEK64, 0) == 0 && file->seek64 != nullptr &&
        file->tell64 != nullptr) {
        int64_t at = 0;
        file->tell64(file, &at);
        return at == position || file->seek64(file, VW_SEEK_SET, position) == 0;
    }
    uint32_t at = 0;
    file->tell(file, &at);
    return int64_t{at} == position ||
           file->seek(file, VW_SEEK_SET, static_cast<uint32_t>(position)) == 0;
}

}  // namespace

int32_t StreamRefill(VwStream *stream) {
    assert(stream->filled <= stream->capacity);
    // From here on, whatever the host does, this is where the Stream stands.
    // Until the read stores its count the buffer counts as not yet taken
    // from there, so that a host telling from inside its file operations is
    // told the position about to be read.
    stream->bufferPos =
        static_cast<int64_t>(static_cast<uint64_t>(stream->bufferPos) + stream->filled);
    stream->remaining = static_cast<int32_t>(stream->filled);
    stream->next = stream->buffer;
    VwHostFile *file = stream->hostFile;
    // The host writes its count straight into filled; a count larger than
    // the buffer would serve bytes from beyond it, so it counts as failure.
    if (!PlaceFile(file, stream->bufferPos) ||
        file->read(file, stream->buffer, stream->capacity, &stream->filled) != 0 ||
        stream->filled > stream->capacity || stream->filled == 0) {
        Empty(stream);
        return -1;
    }
    stream->remaining = static_cast<int32_t>(stream->filled - 1);
    const int32_t first = *stream->next++;
    AssertStreamInvariants(stream);
    return first;
}

int32_t StreamReposition(VwStream *stream, uint32_t offset, int16_t origin) {
    VwHostFile *file = stream->hostFile;
    if (origin == VW_SEEK_END) {
        if (file->seek(file, VW_SEEK_END, offset) != 0) return -1;
        uint32_t end = 0;
        if (file->tell(file, &end) != 0) return -1;
        offset = end;
    }
    const int64_t target = offset;
    if (stream->bufferPos <= target && target < stream->bufferPos + int64_t{stream->filled}) {
        const uint32_t skip = static_cast<uint32_t>(target - stream->bufferPos);
        stream->remaining = static_cast<int32_t>(stream->filled - skip);
        stream->next = stream->buffer + skip;
        AssertStreamInvariants(stream);
        return 0;
    }
    // The position is taken before the seek and kept even when it fails:
    // the next refill seeks there again.
    Empty(stream);
    stream->bufferPos = static_cast<int32_t>(offset);
    const int32_t result = file->seek(file, VW_SEEK_SET, offset);
    return result == 0 ? 0 : -1;
}

VwStream *StreamCreate(VwHostFile *file) {
    uint8_t value[16] = {};
    uint32_t valueSize = sizeof value;
    uint32_t bytes = kDefaultBufferBytes;
    if (UTGetGlobalOption(VW_OPTION_BUFFER_KIB, value, &valueSize) == 0) {
        uint32_t kib;
        std::memcpy(&kib, value, sizeof kib);
        // An empty buffer would read every file as empty: 0 counts as no
        // value, as sizes the counts cannot hold do.
        if (kib != 0 && kib < VW_OPTION_BUFFER_KIB_LIMIT) bytes = kib * 1024u;
    }

    VwStream *stream = static_cast<VwStream *>(std::calloc(1, sizeof(VwStream)));
    if (stream != nullptr) {
        stream->buffer = static_cast<uint8_t *>(std::calloc(1, bytes));
        if (stream->buffer == nullptr) {
            std::free(stream);
            stream = nullptr;
        } else {
            stream->hostFile = file;
            stream->capacity = bytes;
        }
    }
    return stream;
}

}  // namespace vs_pcl

using namespace vs_pcl;

extern "C" {

void VwLocalDown(VwStream *stream, VwHostFile **file) {
    if (stream == nullptr) {
        *file = nullptr;
        return;
    }
    VwHostFile *hostFile = stream->hostFile;
    std::free(stream->buffer);
    std::free(stream);
    *file = hostFile;
}

int32_t VwStreamTell(VwStream *stream, uint32_t *position) {
    AssertStreamInvariants(stream);
    *position = StreamPosition(stream);
    return 0;
}

int32_t VwStreamSeek(VwStream *stream, const uint32_t *position) {
    return StreamReposition(stream, *position, VW_SEEK_SET);
}

}  // extern "C"
