// The appending routines of floor_process, in a shared library of their
// own so that they are mapped near the floor loop's library, as pcl2txt's
// routines are near the module.
#pragma once

#include <cstdint>

namespace vs_bench {

struct Sink {
    uint32_t used = 0;
    bool failed = false;  // a write to standard output failed
    unsigned char buffer[64 * 1024];
};

// Writes what the sink holds to standard output and empties it.
void SinkFlush(Sink *s);
// So routine 1: appends the character to the sink given as user1.
void SinkChar(int32_t ch, uintptr_t user1, uintptr_t user2);
// So routine 5: appends a newline; answers "stop" once a write failed.
int32_t SinkEndLine(int32_t kind, int32_t arg, uintptr_t user1, uintptr_t user2);

}  // namespace vs_bench
