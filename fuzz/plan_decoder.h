// A fuzz input as a host plan and a file, for the document driver
// (tests/support/document_driver.h).  Shared by the fuzzer and the test
// that replays its corpus and regressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document_driver.h"

namespace vs_fuzz {

// The first kPlanBytes bytes choose the host; the rest is the file:
//   0: bit 7 option 112 set, bits 0-3 its value in KiB (0 to 15)
//   1: bit 0 query answers 1; bit 1 no seek64/tell64; bit 2 tell stores
//      nothing; bit 3 reads give at most (bits 4-6) + 1 bytes
//   2: fault: 0 none, else the site of that number in kFaultSites
//      (fault_plan.h): 1 read, 2 seek, 3 tell, 4 query, 5 seek64,
//      6 tell64, 7 alloc, 8 lock, 9 option (value modulo 10)
//   3: bits 0-5 the failing call (+1); bit 7 every call from it on
//   4-7: break answers, bit k for the k-th break call (1 stops)
constexpr size_t kPlanBytes = 8;

// False when the input is too short to hold a plan.
bool DecodeInput(const uint8_t *data, size_t size, vs_test::DocumentPlan *plan, std::string *file);

}  // namespace vs_fuzz
