// The faults a test host can inject, in one place: the file operations and
// host functions that may fail, the counting that decides which call
// fails, one fault as a plan names it, and the table of every site a fault
// can strike.  The test host, the scripted file, the document driver and
// the fuzzer's plan decoder all speak it.
#pragma once

#include <cstdint>

namespace vs_test {

// The file operations, as the scripted file names and counts them.
enum class FileOp { Read, Seek, Tell, Query, Seek64, Tell64 };
constexpr int kFileOpKinds = 6;

// The host functions the module imports.
enum class HostCall { Alloc, Lock, Unlock, Free, Option };
constexpr int kHostCallKinds = 5;

// Counts the calls of each kind of operation and says which are to fail:
// the k-th call from the moment a failure is planned, and with persistent
// every call after it.
template <typename Op, int Kinds>
class CallFaults {
public:
    void Fail(Op op, uint32_t k, bool persistent) {
        const int i = static_cast<int>(op);
        plans_[i] = {counts_[i] + k, persistent};
    }
    // Counts one call of op; true when it is to fail.
    bool Strikes(Op op) {
        const int i = static_cast<int>(op);
        const uint32_t n = ++counts_[i];
        const Plan &plan = plans_[i];
        const bool fail =
            plan.failAt != 0 && (n == plan.failAt || (plan.persistent && n > plan.failAt));
        if (fail) ++injected_;
        return fail;
    }
    uint32_t Count(Op op) const { return counts_[static_cast<int>(op)]; }
    uint32_t Injected() const { return injected_; }

private:
    struct Plan {
        uint32_t failAt = 0;  // 0: no failure planned
        bool persistent = false;
    };
    Plan plans_[Kinds];
    uint32_t counts_[Kinds] = {};
    uint32_t injected_ = 0;
};

// One planned fault of a document's host.
struct Fault {
    enum class On { Nothing, File, Host } on = On::Nothing;
    FileOp fileOp = FileOp::Read;         // with On::File
    HostCall hostCall = HostCall::Alloc;  // with On::Host
    uint32_t at = 1;                      // the failing call, 1-based, counted from arming
    bool persistent = false;              // and every call after it
};

// A place a fault can strike: every operation whose failure the module
// must survive.  Unlock and free cannot fail: their answers are ignored.
struct FaultSite {
    const char *name;
    Fault::On on;
    FileOp fileOp;
    HostCall hostCall;

    Fault At(uint32_t k, bool persistent) const { return {on, fileOp, hostCall, k, persistent}; }
};

// In the order the fuzzer's plan byte numbers them from 1.
constexpr FaultSite kFaultSites[] = {
    {"read", Fault::On::File, FileOp::Read, HostCall::Alloc},
    {"seek", Fault::On::File, FileOp::Seek, HostCall::Alloc},
    {"tell", Fault::On::File, FileOp::Tell, HostCall::Alloc},
    {"query", Fault::On::File, FileOp::Query, HostCall::Alloc},
    {"seek64", Fault::On::File, FileOp::Seek64, HostCall::Alloc},
    {"tell64", Fault::On::File, FileOp::Tell64, HostCall::Alloc},
    {"SYSNativeAlloc", Fault::On::Host, FileOp::Read, HostCall::Alloc},
    {"SYSNativeLock", Fault::On::Host, FileOp::Read, HostCall::Lock},
    {"UTGetGlobalOption", Fault::On::Host, FileOp::Read, HostCall::Option},
};
constexpr int kFaultSiteCount = sizeof kFaultSites / sizeof kFaultSites[0];

class ScriptedFile;

// Arms the fault on the file or on the test host.
void ArmFault(const Fault &fault, ScriptedFile &file);

}  // namespace vs_test
