// The benchmarks' So routines.
#include "bench_routines.h"

#include <unistd.h>

// Appends characters to the sink passed as user1 and flushes as soon as its buffer fills, so the
// next append finds room.
#define VS_BENCH_EXPORT __attribute__((visibility("default")))

extern "C" {

VS_BENCH_EXPORT void VsBenchFlush(VsBenchSink *s) {
    // A short write resumes at done; a negative fd skips the loop, so the bytes are only counted.
    for (uint32_t done = 0; s->fd >= 0 && done < s->used && !s->failed;) {
        const ssize_t n = write(s->fd, s->buffer + done, s->used - done);
        if (n <= 0) s->failed = true;
        done += n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    s->total += s->used;
    // Emptied even after a failed write, so later appends stay within the buffer.
    s->used = 0;
}

VS_BENCH_EXPORT void VsBenchAppendChar(int32_t ch, uintptr_t user1, uintptr_t) {
    VsBenchSink *s = reinterpret_cast<VsBenchSink *>(user1);
    s->buffer[s->used++] = static_cast<unsigned char>(ch);
    if (s->used == sizeof s->buffer) VsBenchFlush(s);
}

VS_BENCH_EXPORT int32_t VsBenchGoOn(int32_t, int32_t, uintptr_t, uintptr_t) { return 0; }

VS_BENCH_EXPORT int32_t VsBenchEndLine(int32_t, int32_t, uintptr_t user1, uintptr_t) {
    VsBenchSink *s = reinterpret_cast<VsBenchSink *>(user1);
    VsBenchAppendChar('\n', user1, 0);
    return s->failed;
}

}  // extern "C"
