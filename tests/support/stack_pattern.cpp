// The stack filler, kept out of line so that its frame lies where the next
// call's will.
#include "stack_pattern.h"

#include <cstring>

namespace vs_test {

[[gnu::noinline]] void FillStackBelow() {
    unsigned char area[64 * 1024];
    std::memset(area, 0xA5, sizeof area);
    // The area is "used", so the fill is not optimised away.
    asm volatile("" : : "r"(area) : "memory");
}

}  // namespace vs_test
