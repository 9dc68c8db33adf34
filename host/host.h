// Our own host: the memory handles, option store and files that a host
// conversion core supplies to the module, with call recording and fault
// injection for tests.  An executable that loads the module links
// vs_pcl_host as an object library and exports its symbols, so that the
// module's imports resolve against it.
#pragma once

#include <cstdint>
#include <vector>

#include "vs_pcl/vs_pcl.h"

namespace vs_host {

// The host functions the module imports.
enum class HostCall { Alloc, Lock, Unlock, Free, Option };
constexpr int kHostCallKinds = 5;

struct HostCallRecord {
    HostCall call;
    uint64_t argument;  // size, handle or option number
    uint64_t result;    // handle, address or answer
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

// The option store.  Option 112 has no value until set.
void SetGlobalOption(uint32_t option, uint32_t value);
void ClearGlobalOption(uint32_t option);

// Clears fault plans, counts, records and options.
void ResetHost();

}  // namespace vs_host
