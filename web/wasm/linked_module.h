// The module linked into the same WebAssembly binary: its routines reached
// through the table VwGetRtns fills, as a host that loads it by path does,
// only without the loading.
#pragma once

#include "module_loader.h"

namespace vs_pcl_web {

// Filled on first use, then shared by every call.
const vs_host::ModuleApi &LinkedModule();

}  // namespace vs_pcl_web
