// The benchmark host's So routines.
#include "bench_routines.h"

extern "C" {

__attribute__((visibility("default"))) void VsBenchAppendChar(int32_t ch, uintptr_t user1,
                                                              uintptr_t) {
    VsBenchSink *s = reinterpret_cast<VsBenchSink *>(user1);
    s->buffer[s->used++] = static_cast<unsigned char>(ch);
    if (s->used == sizeof s->buffer) {
        s->total += s->used;
        s->used = 0;
    }
}

__attribute__((visibility("default"))) int32_t VsBenchGoOn(int32_t, int32_t, uintptr_t, uintptr_t) {
    return 0;
}

}  // extern "C"
