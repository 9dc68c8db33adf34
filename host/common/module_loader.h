// Loading libvs_pcl the way a host core does: by path with dlopen (on
// Windows LoadLibrary; module_loader_posix.cpp, module_loader_windows.cpp),
// every per-document routine taken from the routine table, the exported
// data looked up by name.  pcl2txt, the tests and the benchmarks all load
// the module through this.
#pragma once

#include <string>

#include "vs_pcl/vs_pcl.h"

namespace vs_host {

struct ModuleApi {
    void *handle = nullptr;
    std::string path;
    VwRtn table[VW_RTN_COUNT] = {};
    decltype(&VwStreamOpen) open = nullptr;
    decltype(&VwStreamSection) section = nullptr;
    decltype(&VwStreamRead) read = nullptr;
    decltype(&VwStreamTell) tell = nullptr;
    decltype(&VwStreamSeek) seek = nullptr;
    decltype(&VwStreamClose) close = nullptr;
    decltype(&VwGetInfo) getInfo = nullptr;
    decltype(&VwGetData) getData = nullptr;
    decltype(&VwSetData) setData = nullptr;
    decltype(&VwLocalUp) localUp = nullptr;
    decltype(&VwLocalDown) localDown = nullptr;
    decltype(&VwAllocProc) allocProc = nullptr;
    decltype(&VwFreeProc) freeProc = nullptr;
    decltype(&VwSetUser) setUser = nullptr;
    decltype(&VwSetSoRtn) setSoRtn = nullptr;
    const VwFormatId *formatId = nullptr;        // VwPclId
    const char *const *versionMarker = nullptr;  // version
};

// Fills api's routines from api->table, which VwGetRtns has filled.
void TakeRoutines(ModuleApi *api);

// Loads the module at `path`; a path without a slash is taken in the
// current directory, never searched for.  On failure returns false with the
// reason in `error` and leaves nothing open.
bool OpenModule(const std::string &path, ModuleApi *api, std::string *error);
// Closes the module; the routines are not to be called after.
void CloseModule(ModuleApi *api);
// An exported name of the loaded module, or null.
void *ModuleSymbol(const ModuleApi &api, const char *name);
// The module's version, the text after "ZEP_VER=", or "unknown".
std::string ModuleVersion(const ModuleApi &api);

}  // namespace vs_host
