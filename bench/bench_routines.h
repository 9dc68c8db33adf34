// The benchmark host's So routines: routine 1 appends to a 64 KiB buffer,
// routine 5 lets the conversion go on.  Built both into the benchmark and
// into a library of their own, so that the module and the floor can be
// measured calling routines in the executable (mapped far from the
// libraries) and routines in a shared library (mapped beside them).
#pragma once

#include <cstdint>

struct VsBenchSink {
    uint64_t total = 0;
    uint32_t used = 0;
    unsigned char buffer[64 * 1024];
};

extern "C" {
void VsBenchAppendChar(int32_t ch, uintptr_t user1, uintptr_t user2);
int32_t VsBenchGoOn(int32_t kind, int32_t arg, uintptr_t user1, uintptr_t user2);
}
