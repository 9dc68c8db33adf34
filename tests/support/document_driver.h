// One whole document through the module under a host that a plan
// describes, with the invariants every run keeps.  The fault matrix lists
// plans; the fuzzer decodes its input into one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_lifecycle.h"
#include "fault_plan.h"
#include "scripted_file.h"

namespace vs_test {

struct DocumentPlan {
    bool optionSet = false;  // option 112 has a value
    uint32_t optionKib = 0;
    int32_t queryAnswer = 0;
    bool seek64Pair = true;          // seek64 and tell64 offered
    bool tellStoresNothing = false;  // tell and tell64 answer 0, store nothing
    uint32_t readLimit = 0;          // reads give at most this many bytes; 0: no limit
    int64_t movedBeforeRefill = -1;  // the host moves its file here at each query
    Fault fault;                     // at most one, on the file or the host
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

// Sets the option store, the scripted file and the planned fault as the
// plan describes; the document's other steps are the caller's.
void ArmHost(const DocumentPlan &plan, ScriptedFile &file);

DocumentRun RunDocument(const DocumentPlan &plan, const std::string &bytes,
                        const DocumentCheck &check);

}  // namespace vs_test
