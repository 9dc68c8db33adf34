// The floor loop as a library of its own, loaded by the benchmark beside
// the module, so that its calls reach the benchmark's So routines across
// the same distance as the module's.
#include "floor_loop.h"

extern "C" __attribute__((visibility("default"))) size_t VsBenchFloorLoop(
    const unsigned char *p, size_t n, const vs_bench::FloorRecord *rec) {
    return vs_bench::FloorLoop(p, n, rec);
}
