// Where the module is looked for: named by the caller, by $VS_PCL_MODULE,
// or beside this library as each system places it (library_self.h).
#include "module_search.h"

#include <cstdlib>

#include "file_system.h"
#include "library_self.h"

namespace vs_host_library {

namespace {

std::string ModulePath(const char *explicitPath, const std::string &folder) {
    if (explicitPath != nullptr) return explicitPath;
    const char *fromEnv = std::getenv("VS_PCL_MODULE");
    if (fromEnv != nullptr && *fromEnv != '\0') return fromEnv;
    const std::vector<std::string> &relative = ModuleRelativePaths();
    for (const std::string &path : relative) {
        const std::string candidate = folder + "/" + path;
        vs_host::FileStatus status;
        if (vs_host::StatusOf(candidate, &status)) return candidate;
    }
    // Named as installed, so that the error says where it was expected.
    return folder + "/" + relative.front();
}

}  // namespace

bool LoadModuleForHost(const char *explicitPath, vs_host::ModuleApi *api, void **self,
                       std::string *error) {
    *self = HoldLibrary(error);
    if (*self == nullptr) return false;
    const std::string folder = LibraryFolder();
    if (vs_host::OpenModule(ModulePath(explicitPath, folder.empty() ? "." : folder), api, error))
        return true;
    ReleaseLibrary(*self);
    *self = nullptr;
    return false;
}

}  // namespace vs_host_library
