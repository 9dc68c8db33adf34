// The option store behind UTGetGlobalOption in the executables that host
// the module themselves: a benchmark and the tests.  Their host functions
// are the memory handles (host/common/memory_handles.cpp) with the option
// query of option_store_query.cpp, or the test host's; such an executable
// links exactly one of the two and exports those five names, so that the
// module's imports resolve.  libvs_pcl_host defines its own.
#pragma once

#include <cstdint>

#include "vs_pcl/vs_pcl.h"

namespace vs_host {

// The option store, shared by every thread.  Option 112 has no value until
// set.
void SetGlobalOption(uint32_t option, uint32_t value);
void ClearGlobalOption(uint32_t option);
void ClearGlobalOptions();
// The option's value, if it has one.
bool FindGlobalOption(uint32_t option, uint32_t *value);

}  // namespace vs_host
