// Every host function and file operation failing at each of its calls in
// turn, once and from then on, over a whole document: no crash, nothing
// leaked, and the results each routine promises on failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "document_driver.h"

using namespace vs_host;

namespace {

std::string Body() {
    std::string body;
    for (int i = 0; i < 60; ++i) {
        body += i % 7 == 0 ? ".GR line " : "text line ";
        body += std::to_string(i) + " with some words in it\r\n";
    }
    return ";12,\r\n" + body + "last";
}

// Each host operation that can fail, as a plan's fault.
struct Injector {
    const char *name;
    DocumentPlan::FaultOn on;
    FileOp fileOp;
    HostCall hostCall;
};

const Injector kInjectors[] = {
    {"SYSNativeAlloc", DocumentPlan::FaultOn::Host, FileOp::Read, HostCall::Alloc},
    {"SYSNativeLock", DocumentPlan::FaultOn::Host, FileOp::Read, HostCall::Lock},
    {"UTGetGlobalOption", DocumentPlan::FaultOn::Host, FileOp::Read, HostCall::Option},
    {"read", DocumentPlan::FaultOn::File, FileOp::Read, HostCall::Alloc},
    {"seek", DocumentPlan::FaultOn::File, FileOp::Seek, HostCall::Alloc},
    {"tell", DocumentPlan::FaultOn::File, FileOp::Tell, HostCall::Alloc},
    {"query", DocumentPlan::FaultOn::File, FileOp::Query, HostCall::Alloc},
    {"seek64", DocumentPlan::FaultOn::File, FileOp::Seek64, HostCall::Alloc},
    {"tell64", DocumentPlan::FaultOn::File, FileOp::Tell64, HostCall::Alloc},
};

DocumentPlan PlanFor(const Injector &injector, uint32_t k, bool persistent, bool noSeek64) {
    DocumentPlan plan;
    plan.optionSet = true;
    plan.optionKib = 1;
    plan.seek64Pair = !noSeek64;
    // The host moves its file before the reads, so that refills must seek.
    plan.movedBeforeRefill = 3;
    plan.faultOn = injector.on;
    plan.fileOp = injector.fileOp;
    plan.hostCall = injector.hostCall;
    plan.faultAt = k;
    plan.faultPersistent = persistent;
    // Stops at line ends 2, 10, 40 and 45; the third stop lies past the
    // first buffer, so going back to the first place makes the host seek.
    plan.breakAnswers.assign(45, 0);
    for (const int stop : {2, 10, 40, 45}) plan.breakAnswers[stop - 1] = 1;
    plan.reads = 6;
    return plan;
}

void ExpectHolds(bool ok, const char *what, const std::string &detail) {
    if (!ok) ADD_FAILURE() << "invariant broken: " << what << " " << detail;
}

TEST(FaultMatrix, EveryCallOfEveryHostOperationMayFail) {
    const std::string body = Body();
    uint32_t runs = 0;
    for (const bool noSeek64 : {false, true}) {
        for (const Injector &injector : kInjectors) {
            for (const bool persistent : {false, true}) {
                uint32_t k = 1;
                for (; k < 2000; ++k) {
                    SCOPED_TRACE(std::string(injector.name) +
                                 (persistent ? " from call " : " at call ") + std::to_string(k) +
                                 (noSeek64 ? ", no seek64/tell64" : ""));
                    const DocumentRun run =
                        RunDocument(PlanFor(injector, k, persistent, noSeek64), body, &ExpectHolds);
                    if (!run.faultBeforeRead) {
                        EXPECT_EQ(run.opened, VW_OPEN_LETTER) << "not a letter with no fault";
                    }
                    if (::testing::Test::HasFailure()) return;
                    if (!run.faultInjected) break;
                }
                EXPECT_LT(k, 2000u) << injector.name << ": faults never ran out";
                runs += k;
            }
        }
    }
    std::printf("%u whole documents run with a fault armed\n", runs);
}

}  // namespace
