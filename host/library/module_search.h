// Finding and loading the module for a converter.
#pragma once

#include <string>

#include "module_loader.h"

namespace vs_host_library {

// Holds this library (on POSIX, makes its symbols global), then loads the
// module from `explicitPath` when given, else $VS_PCL_MODULE, else
// vs_pcl/libvs_pcl.so under this library's folder (as installed), else
// libvs_pcl.so beside it (as built); on Windows vs_pcl.dll beside it.  On
// success `*self` is the hold on the library, for ReleaseLibrary after the
// module; on failure nothing stays open and `error` says why.
bool LoadModuleForHost(const char *explicitPath, vs_host::ModuleApi *api, void **self,
                       std::string *error);

}  // namespace vs_host_library
