// The test host: the host functions the module imports, with call
// recording, fault injection and live-block counts.  Test executables link
// it in place of option_store_query.cpp and the memory handles, never
// beside them; the option store is the same.
#pragma once

#include <cstdint>
#include <vector>

#include "fault_plan.h"
#include "option_store.h"

namespace vs_test {

struct HostCallRecord {
    HostCall call;
    uint64_t argument;  // size, handle or option number
    uint64_t result;    // handle, address or answer
    uint32_t areaSize;  // option: the size word as the module gave it
};

// Makes the k-th call of `call` from now (1-based) fail: Alloc answers 0,
// Lock gives null, Option answers 1.  With persistent, every call from the
// k-th on fails.
void FailHostCall(HostCall call, uint32_t k, bool persistent = false);
// How many calls of `call` were made since the last reset.
uint32_t HostCallCount(HostCall call);
// True when some planned failure has been injected since the last reset.
bool HostFaultInjected();

// Recording of every host function call, off by default.
void RecordHostCalls(bool on);
std::vector<HostCallRecord> RecordedHostCalls();

// Memory blocks handed out and not yet freed, and handles still locked.
uint32_t LiveBlocks();
uint32_t LockedBlocks();

// Clears fault plans, counts, records and options.
void ResetHost();

}  // namespace vs_test
