// Loading libvs_pcl the way a host core does: by path, with dlopen, and
// every per-document routine taken from the routine table.
#pragma once

#include <string>

#include "vs_pcl/vs_pcl.h"

namespace pcl2txt {

struct ModuleApi {
    void *handle = nullptr;
    std::string path;
    decltype(&VwStreamOpen) open = nullptr;
    decltype(&VwStreamSection) section = nullptr;
    decltype(&VwStreamRead) read = nullptr;
    decltype(&VwGetInfo) getInfo = nullptr;
    decltype(&VwLocalUp) localUp = nullptr;
    decltype(&VwLocalDown) localDown = nullptr;
    decltype(&VwAllocProc) allocProc = nullptr;
    decltype(&VwFreeProc) freeProc = nullptr;
    decltype(&VwSetUser) setUser = nullptr;
    decltype(&VwSetSoRtn) setSoRtn = nullptr;
    decltype(&VwStreamClose) close = nullptr;
    const VwFormatId *formatId = nullptr;
    const char *const *versionMarker = nullptr;
};

// Loads the module from `explicitPath` when given, else from $VS_PCL_MODULE,
// else beside the executable, else from ../lib beside it.  On failure
// returns false with the reason in `error`.
bool LoadModule(const std::string &explicitPath, ModuleApi *api, std::string *error);

// The module's version, the text after "ZEP_VER=".
std::string ModuleVersion(const ModuleApi &api);

}  // namespace pcl2txt
