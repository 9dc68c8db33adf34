// Decoding the plan bytes of a fuzz input.
#include "plan_decoder.h"

#include <cstring>

namespace vs_fuzz {

using vs_host::DocumentPlan;
using vs_host::FileOp;
using vs_host::HostCall;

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

    static const FileOp kFileOps[] = {FileOp::Read,  FileOp::Seek,   FileOp::Tell,
                                      FileOp::Query, FileOp::Seek64, FileOp::Tell64};
    static const HostCall kHostCalls[] = {HostCall::Alloc, HostCall::Lock, HostCall::Option};
    const int fault = bytes[2] % 10;
    if (fault >= 1 && fault <= 6) {
        plan->faultOn = DocumentPlan::FaultOn::File;
        plan->fileOp = kFileOps[fault - 1];
    } else if (fault >= 7) {
        plan->faultOn = DocumentPlan::FaultOn::Host;
        plan->hostCall = kHostCalls[fault - 7];
    }
    plan->faultAt = (bytes[3] & 0x3F) + 1u;
    plan->faultPersistent = (bytes[3] & 0x80) != 0;

    uint32_t stops;
    std::memcpy(&stops, bytes + 4, sizeof stops);
    for (int i = 0; i < 32; ++i) plan->breakAnswers.push_back((stops >> i) & 1);

    file->assign(reinterpret_cast<const char *>(data + kPlanBytes), size - kPlanBytes);
    return true;
}

}  // namespace vs_fuzz
