// The benchmarks' So routines: routine 1 appends to a 64 KiB buffer, which
// is written to a file descriptor or only counted when full; routine 5 lets
// the conversion go on, or ends the line too.  Built both into the
// benchmarks and into a library of their own, so that the module and the
// floor can be measured calling routines in the executable (mapped far
// from the libraries) and routines in a shared library (mapped beside
// them).
#pragma once

#include <cstdint>

struct VsBenchSink {
    int fd = -1;          // where full buffers go; -1 only counts them
    bool failed = false;  // a write to fd failed
    uint64_t total = 0;   // bytes passed out of the buffer
    uint32_t used = 0;
    unsigned char buffer[64 * 1024];
};

extern "C" {
// Passes what the sink holds on (see fd) and empties it.
void VsBenchFlush(VsBenchSink *sink);
// So routine 1: appends the character to the sink given as user1.
void VsBenchAppendChar(int32_t ch, uintptr_t user1, uintptr_t user2);
// So routine 5: answers "go on".
int32_t VsBenchGoOn(int32_t kind, int32_t arg, uintptr_t user1, uintptr_t user2);
// So routine 5: appends a newline; answers "stop" once a write failed.
int32_t VsBenchEndLine(int32_t kind, int32_t arg, uintptr_t user1, uintptr_t user2);
}
