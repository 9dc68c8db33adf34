// Decoding the plan bytes of a fuzz input.
#include "plan_decoder.h"

#include <cstring>

namespace vs_fuzz {

using vs_test::DocumentPlan;
using vs_test::kFaultSiteCount;
using vs_test::kFaultSites;

bool DecodeInput(const uint8_t *data, size_t size, DocumentPlan *plan, std::string *file) {
    if (size < kPlanBytes) return false;
    const uint8_t *bytes = data;
    *plan = DocumentPlan{};
    plan->optionSet = (bytes[0] & 0x80) != 0;
    plan->optionKib = bytes[0] & 0x0F;
    plan->queryAnswer = bytes[1] & 1;
    plan->seek64Pair = (bytes[1] & 2) == 0;
    plan->tellStoresNothing = (bytes[1] & 4) != 0;
    plan->readLimit = (bytes[1] & 8) != 0 ? ((bytes[1] >> 4) & 7) + 1u : 0;

    // Stored inputs number the sites modulo 10: a new site needs a byte
    // of its own, not a new number here.
    static_assert(kFaultSiteCount == 9, "the plan byte numbers nine sites");
    const int site = bytes[2] % 10;
    if (site != 0)
        plan->fault = kFaultSites[site - 1].At((bytes[3] & 0x3F) + 1u, (bytes[3] & 0x80) != 0);

    uint32_t stops;
    std::memcpy(&stops, bytes + 4, sizeof stops);
    for (int i = 0; i < 32; ++i) plan->breakAnswers.push_back((stops >> i) & 1);

    file->assign(reinterpret_cast<const char *>(data + kPlanBytes), size - kPlanBytes);
    return true;
}

}  // namespace vs_fuzz
