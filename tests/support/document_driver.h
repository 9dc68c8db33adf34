// One whole document through the module under a host that a plan
// describes, with the invariants every run keeps.  The fault matrix lists
// plans; the fuzzer decodes its input into one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scripted_file.h"
#include "test_host.h"

namespace vs_host {

struct DocumentPlan {
    bool optionSet = false;  // option 112 has a value
    uint32_t optionKib = 0;
    int32_t queryAnswer = 0;
    bool seek64Pair = true;          // seek64 and tell64 offered
    bool tellStoresNothing = false;  // tell and tell64 answer 0, store nothing
    uint32_t readLimit = 0;          // reads give at most this many bytes; 0: no limit
    int64_t movedBeforeRefill = -1;  // the host moves its file here at each query
    // One fault: the k-th call (1-based) of a file operation or a host
    // function fails, and with persistent every call after it.
    enum class FaultOn { Nothing, File, Host } faultOn = FaultOn::Nothing;
    FileOp fileOp = FileOp::Read;
    HostCall hostCall = HostCall::Alloc;
    uint32_t faultAt = 1;
    bool faultPersistent = false;
    // So routine 5's answers, call by call; 0 past the end.
    std::vector<int32_t> breakAnswers;
    // Reads at most; after a stopped read the place is told and sought
    // again, and every third read goes back to the first place.
    int reads = 6;
};

struct DocumentRun {
    int32_t opened = -1;           // VwStreamOpen's answer; -1 when not opened
    bool faultBeforeRead = false;  // the fault fired before the first read
    bool faultInjected = false;    // the fault fired at all
};

// Told of every invariant checked; ok false when it is broken.
using DocumentCheck = std::function<void(bool ok, const char *what, const std::string &detail)>;

// Sets the option store, the scripted file and the planned fault as the
// plan describes; the document's other steps are the caller's.
void ArmHost(const DocumentPlan &plan, ScriptedFile &file);

DocumentRun RunDocument(const DocumentPlan &plan, const std::string &bytes,
                        const DocumentCheck &check);

}  // namespace vs_host
