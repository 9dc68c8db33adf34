// Arming a planned fault where it strikes.
#include "fault_plan.h"

#include "scripted_file.h"
#include "test_host.h"

namespace vs_test {

void ArmFault(const Fault &fault, ScriptedFile &file) {
    switch (fault.on) {
    case Fault::On::Nothing: break;
    case Fault::On::File: file.Fail(fault.fileOp, fault.at, fault.persistent); break;
    case Fault::On::Host: FailHostCall(fault.hostCall, fault.at, fault.persistent); break;
    }
}

}  // namespace vs_test
