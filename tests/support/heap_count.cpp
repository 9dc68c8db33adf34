// The wrapped C heap calls: each forwards to the real one and counts.
#include "heap_count.h"

#include <atomic>
#include <cstddef>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
}

namespace vs_test {

namespace {

std::atomic<int64_t> live{0};
std::atomic<uint32_t> untilFailure{0};  // 0: no failure planned
std::atomic<uint32_t> injected{0};

// Counts down the planned failure; true when this allocation is to fail.
bool Planned() {
    uint32_t left = untilFailure.load();
    while (left != 0 && !untilFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) return false;
    ++injected;
    return true;
}

void *Counted(void *block) {
    if (block != nullptr) ++live;
    return block;
}

}  // namespace

int64_t HeapBlocksLive() { return live.load(); }
void FailHeapAllocation(uint32_t k) { untilFailure.store(k); }
uint32_t HeapFaultsInjected() { return injected.load(); }

}  // namespace vs_test

using namespace vs_test;

extern "C" {

void *__wrap_malloc(size_t size) { return Planned() ? nullptr : Counted(__real_malloc(size)); }

void *__wrap_calloc(size_t count, size_t size) {
    return Planned() ? nullptr : Counted(__real_calloc(count, size));
}

void *__wrap_realloc(void *block, size_t size) {
    void *moved = __real_realloc(block, size);
    if (block == nullptr) return Counted(moved);
    if (moved == nullptr && size == 0) --live;  // freed
    return moved;
}

void __wrap_free(void *block) {
    if (block != nullptr) --live;
    __real_free(block);
}

}  // extern "C"
