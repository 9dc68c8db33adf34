// The C heap calls made by the code linked into a white-box test (the
// module's calloc and free among them), counted and failed on demand.
// Such tests are linked with --wrap for malloc, calloc, realloc and free;
// allocations made inside shared libraries are not seen.
#pragma once

#include <cstdint>

namespace vs_test {

// Blocks allocated through the wrapped calls and not yet freed.
int64_t HeapBlocksLive();
// Makes the k-th malloc or calloc from now (1-based) answer null.
void FailHeapAllocation(uint32_t k);
// How many allocations were made to fail so far.
uint32_t HeapFaultsInjected();

}  // namespace vs_test
