// The fill VwLocalUp leaves in a Proc's slots: SODummy in every slot a
// number reaches, null in positions 128 and 129, which none reaches.
#pragma once

#include <vector>

#include "vs_pcl/vs_pcl.h"

namespace vs_test {

// The slot positions (1-based) that differ from that fill, where the
// position `replaced`, if not 0, is to hold `routine` in place of it.
std::vector<int> SlotsOffTheDefaultFill(const VwProc *proc, int replaced = 0,
                                        VwSoRtn routine = nullptr);

}  // namespace vs_test
