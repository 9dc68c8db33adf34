// Where pcl2txt looks for the module; the loading itself is the host's.
#pragma once

#include <string>

#include "module_loader.h"

namespace pcl2txt {

using vs_host::ModuleApi;
using vs_host::ModuleVersion;

// Loads the module from `explicitPath` when given, else from $VS_PCL_MODULE,
// else beside the executable, else in the library folder of the install
// the executable belongs to (found by the path from its folder).  On failure
// returns false with the reason in `error`.
bool LoadModule(const std::string &explicitPath, ModuleApi *api, std::string *error);

}  // namespace pcl2txt
