// What the module loader does alike on every platform: reading the version
// marker of a loaded module.  Loading itself is in module_loader_posix.cpp
// (dlopen) and module_loader_windows.cpp (LoadLibrary).
#include "module_loader.h"

#include <cstring>

namespace vs_host {

std::string ModuleVersion(const ModuleApi &api) {
    if (api.versionMarker == nullptr) return "unknown";
    const char *marker = *api.versionMarker + 1;  // after the leading NUL
    const char *prefix = "ZEP_VER=";
    return std::strncmp(marker, prefix, std::strlen(prefix)) == 0 ? marker + std::strlen(prefix)
                                                                  : "unknown";
}

}  // namespace vs_host
