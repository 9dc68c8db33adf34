// The test host: the five host functions with fault injection, call
// recording and live-block counts.  A handle names a block header, so a
// module that used a handle as an address would be caught.
#include "test_host.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vs_test {

namespace {

struct Block {
    uint32_t magic;
    uint32_t locks;
    alignas(std::max_align_t) unsigned char data[1];
};
constexpr uint32_t kBlockMagic = 0x48414e44;  // "HAND"

struct HostState {
    std::mutex mutex;
    CallFaults<HostCall, kHostCallKinds> faults;
    bool recording = false;
    std::vector<HostCallRecord> records;
    uint32_t liveBlocks = 0;
    uint32_t lockedBlocks = 0;
};

HostState &State() {
    static HostState state;
    return state;
}

// Counts the call and says whether it is to fail.  Called with the lock.
bool Planned(HostState &s, HostCall call) { return s.faults.Strikes(call); }

void Record(HostState &s, HostCall call, uint64_t argument, uint64_t result,
            uint32_t areaSize = 0) {
    if (s.recording) s.records.push_back({call, argument, result, areaSize});
}

Block *BlockOf(VwMemHandle handle) {
    Block *block = reinterpret_cast<Block *>(handle);
    if (block == nullptr || block->magic != kBlockMagic) std::abort();
    return block;
}

}  // namespace

void FailHostCall(HostCall call, uint32_t k, bool persistent) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().faults.Fail(call, k, persistent);
}

uint32_t HostCallCount(HostCall call) {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().faults.Count(call);
}

bool HostFaultInjected() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().faults.Injected() != 0;
}

void RecordHostCalls(bool on) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().recording = on;
}

std::vector<HostCallRecord> RecordedHostCalls() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().records;
}

uint32_t LiveBlocks() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().liveBlocks;
}

uint32_t LockedBlocks() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().lockedBlocks;
}

void ResetHost() {
    HostState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.faults = {};
    s.recording = false;
    s.records.clear();
    vs_host::ClearGlobalOptions();
}

}  // namespace vs_test

using namespace vs_test;

extern "C" {

VwMemHandle SYSNativeAlloc(uint32_t size) {
    HostState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    VwMemHandle handle = 0;
    if (!Planned(s, HostCall::Alloc)) {
        void *memory = std::malloc(offsetof(Block, data) + size);
        if (memory != nullptr) {
            Block *block = static_cast<Block *>(memory);
            block->magic = kBlockMagic;
            block->locks = 0;
            // Garbage, so that a module relying on fresh memory being zero
            // is caught.
            std::memset(block->data, 0xA5, size);
            ++s.liveBlocks;
            handle = reinterpret_cast<VwMemHandle>(block);
        }
    }
    Record(s, HostCall::Alloc, size, handle);
    return handle;
}

void *SYSNativeLock(VwMemHandle handle) {
    HostState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    void *address = nullptr;
    if (!Planned(s, HostCall::Lock)) {
        Block *block = BlockOf(handle);
        if (block->locks++ == 0) ++s.lockedBlocks;
        address = block->data;
    }
    Record(s, HostCall::Lock, handle, reinterpret_cast<uintptr_t>(address));
    return address;
}

int32_t SYSNativeUnlock(VwMemHandle handle) {
    HostState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Planned(s, HostCall::Unlock);
    Block *block = BlockOf(handle);
    if (block->locks == 0) std::abort();  // unlock without lock
    if (--block->locks == 0) --s.lockedBlocks;
    Record(s, HostCall::Unlock, handle, 0);
    return 0;
}

int32_t SYSNativeFree(VwMemHandle handle) {
    HostState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Planned(s, HostCall::Free);
    Block *block = BlockOf(handle);
    if (block->locks != 0) std::abort();  // freeing a locked block
    block->magic = 0;
    std::free(block);
    --s.liveBlocks;
    Record(s, HostCall::Free, handle, 0);
    return 0;
}

int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    HostState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    int32_t answer = 1;
    const uint32_t areaSize = *size;
    if (!Planned(s, HostCall::Option)) {
        uint32_t found = 0;
        if (areaSize >= sizeof found && vs_host::FindGlobalOption(option, &found)) {
            // The whole area the module says it has is written, so that a
            // smaller one is caught by the sanitizers.
            std::memset(value, 0, areaSize);
            std::memcpy(value, &found, sizeof found);
            answer = 0;
        }
    }
    Record(s, HostCall::Option, option, static_cast<uint32_t>(answer), areaSize);
    return answer;
}

}  // extern "C"
