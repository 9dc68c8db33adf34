// The default fill of a Proc's slots, checked position by position.
#include "default_slots.h"

#include "interface/proc.h"

namespace vs_test {

std::vector<int> SlotsOffTheDefaultFill(const VwProc *proc, int replaced, VwSoRtn routine) {
    std::vector<int> off;
    for (int position = 1; position <= vs_pcl::kSlotCount; ++position) {
        const bool reached = position != 128 && position != 129;
        const VwSoRtn want =
            position == replaced ? routine : (reached ? vs_pcl::DummyRtn() : nullptr);
        if (proc->soRoutines[position - 1] != want) off.push_back(position);
    }
    return off;
}

}  // namespace vs_test
