// Finding and loading the module for a converter.
#pragma once

#include <string>

#include "module_loader.h"

namespace vs_host_library {

// Makes this library's symbols global, then loads the module from
// `explicitPath` when given, else $VS_PCL_MODULE, else vs_pcl/libvs_pcl.so
// under this library's folder (as installed), else libvs_pcl.so beside it
// (as built).  On success `*self` holds the library's own handle, to
// be dlclosed after the module; on failure nothing stays open and `error`
// says why.
bool LoadModuleForHost(const char *explicitPath, vs_host::ModuleApi *api, void **self,
                       std::string *error);

}  // namespace vs_host_library
