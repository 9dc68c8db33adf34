// The floor of a conversion: the cheapest loop that makes the calls a
// conversion must make and nothing else.  So routine 1 for every byte from
// 32 up; at each line feed So routine 1 with a space and So routine 5 with
// 1, 0, its answer tested; each routine's address and the user pair read
// from the record at every call.  No buffer, no line state, no dot
// commands.  Built into a library loaded like the module, so that its
// calls cross the same distance as the module's: a call from a loaded
// library into the executable costs more than one between libraries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vs_pcl/vs_pcl.h"

namespace vs_bench {

struct FloorRecord {
    VwSoCharRtn charRtn;
    VwSoBreakRtn breakRtn;
    uintptr_t user1, user2;
};

// The number of bytes taken: fewer than n when So routine 5 asked to stop.
inline size_t FloorLoop(const unsigned char *p, size_t n, const FloorRecord *rec) {
    const unsigned char *const start = p;
    const unsigned char *const end = p + n;
    while (p != end) {
        const unsigned char b = *p++;
        if (__builtin_expect(b >= 32, 1)) {
            rec->charRtn(b, rec->user1, rec->user2);
        } else if (b == '\n') {
            rec->charRtn(' ', rec->user1, rec->user2);
            if ((static_cast<uint32_t>(rec->breakRtn(1, 0, rec->user1, rec->user2)) & 0xFFFFu) != 0)
                break;
        }
    }
    return static_cast<size_t>(p - start);
}

using FloorLoopFn = size_t (*)(const unsigned char *, size_t, const FloorRecord *);

}  // namespace vs_bench
