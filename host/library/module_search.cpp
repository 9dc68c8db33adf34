// Where the module is looked for, and why this library re-opens itself.
//
// The module imports the host functions by name from the global scope.  A
// program that loads this library with RTLD_LOCAL (as Python's ctypes does)
// leaves them out of it, and the module would not load; re-opening the
// library with RTLD_NOLOAD | RTLD_GLOBAL promotes the copy already loaded.
#include "module_search.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "vs_pcl/vs_pcl_host.h"

namespace vs_host_library {

namespace {

// The path this library was loaded from, or "" if unknown.
std::string LibraryPath() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&vs_pcl_open), &info) == 0 || info.dli_fname == nullptr)
        return "";
    return info.dli_fname;
}

// Where the module lies relative to this library's folder, first found
// first: installed, in its private folder (a plugin, kept out of the
// linker's path); in a build tree, beside the library.
constexpr const char *kModuleRelativePaths[] = {"vs_pcl/libvs_pcl.so", "libvs_pcl.so"};

std::string ModulePath(const char *explicitPath, const std::string &library) {
    if (explicitPath != nullptr) return explicitPath;
    const char *fromEnv = std::getenv("VS_PCL_MODULE");
    if (fromEnv != nullptr && *fromEnv != '\0') return fromEnv;
    const size_t slash = library.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : library.substr(0, slash);
    for (const char *relative : kModuleRelativePaths) {
        const std::string candidate = folder + "/" + relative;
        struct stat status;
        if (stat(candidate.c_str(), &status) == 0) return candidate;
    }
    // Named as installed, so that the error says where it was expected.
    return folder + "/" + kModuleRelativePaths[0];
}

}  // namespace

bool LoadModuleForHost(const char *explicitPath, vs_host::ModuleApi *api, void **self,
                       std::string *error) {
    const std::string library = LibraryPath();
    *self =
        library.empty() ? nullptr : dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    if (*self == nullptr) {
        const char *reason = dlerror();
        *error = "cannot make the host functions global: " +
                 std::string(reason != nullptr ? reason : "the library's own path is unknown");
        return false;
    }
    if (vs_host::OpenModule(ModulePath(explicitPath, library), api, error)) return true;
    dlclose(*self);
    *self = nullptr;
    return false;
}

}  // namespace vs_host_library
