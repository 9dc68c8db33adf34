// The appending routines of floor_process.
#include "floor_sink.h"

#include <unistd.h>

namespace vs_bench {

// Gathers characters in the sink and writes them to standard output when the buffer fills; after a
// failed write, later flushes just drop the bytes.
void SinkFlush(Sink *s) {
    for (uint32_t done = 0; done < s->used && !s->failed;) {
        const ssize_t n = write(STDOUT_FILENO, s->buffer + done, s->used - done);
        if (n <= 0) s->failed = true;
        done += n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    s->used = 0;
}

namespace {

void Append(Sink *s, unsigned char ch) {
    s->buffer[s->used++] = ch;
    // Flushing at full leaves room for the next byte.
    if (s->used == sizeof s->buffer) SinkFlush(s);
}

}  // namespace

void SinkChar(int32_t ch, uintptr_t user1, uintptr_t) {
    Append(reinterpret_cast<Sink *>(user1), static_cast<unsigned char>(ch));
}

int32_t SinkEndLine(int32_t, int32_t, uintptr_t user1, uintptr_t) {
    Sink *s = reinterpret_cast<Sink *>(user1);
    Append(s, '\n');
    // Read after the append, whose flush may have just failed.
    return s->failed;
}

}  // namespace vs_bench
