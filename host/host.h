// Our own host: the option store behind UTGetGlobalOption.  The host
// functions the module imports (the memory handles and the option query)
// are defined by host_functions.cpp in the shipped host, or by the test
// host in tests/support; an executable links exactly one of the two and
// exports those five names, so that the module's imports resolve.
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
