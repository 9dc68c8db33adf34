// Every host function and file operation failing at each of its calls in
// turn, once and from then on, over a whole document: no crash, nothing
// leaked, and the results each routine promises on failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "document.h"
#include "document_driver.h"

using namespace vs_test;

namespace {

std::string Body() {
    std::string body;
    for (int i = 0; i < 60; ++i) {
        body += i % 7 == 0 ? ".GR line " : "text line ";
        body += std::to_string(i) + " with some words in it\r\n";
    }
    return ";12,\r\n" + body + "last";
}

DocumentPlan PlanFor(const FaultSite &site, uint32_t k, bool persistent, bool noSeek64) {
    DocumentPlan plan;
    plan.optionSet = true;
    plan.optionKib = 1;
    plan.seek64Pair = !noSeek64;
    // The host moves its file before the reads, so that refills must seek.
    plan.movedBeforeRefill = 3;
    plan.fault = site.At(k, persistent);
    // Stops at line ends 2, 10, 40 and 45; the third stop lies past the
    // first buffer, so going back to the first place makes the host seek.
    plan.breakAnswers.assign(45, 0);
    for (const int stop : {2, 10, 40, 45}) plan.breakAnswers[stop - 1] = 1;
    plan.reads = 6;
    return plan;
}

TEST(FaultMatrix, EveryCallOfEveryHostOperationMayFail) {
    const std::string body = Body();
    uint32_t runs = 0;
    for (const bool noSeek64 : {false, true}) {
        for (const FaultSite &site : kFaultSites) {
            for (const bool persistent : {false, true}) {
                uint32_t k = 1;
                for (; k < 2000; ++k) {
                    SCOPED_TRACE(std::string(site.name) +
                                 (persistent ? " from call " : " at call ") + std::to_string(k) +
                                 (noSeek64 ? ", no seek64/tell64" : ""));
                    const DocumentRun run =
                        RunDocument(PlanFor(site, k, persistent, noSeek64), body, &ExpectHolds);
                    if (!run.faultBeforeRead) {
                        EXPECT_EQ(run.opened, VW_OPEN_LETTER) << "not a letter with no fault";
                    }
                    if (::testing::Test::HasFailure()) return;
                    if (!run.faultInjected) break;
                }
                EXPECT_LT(k, 2000u) << site.name << ": faults never ran out";
                runs += k;
            }
        }
    }
    std::printf("%u whole documents run with a fault armed\n", runs);
}

}  // namespace
