// This library's own file on POSIX.
//
// The module imports the host functions by name from the global scope.  A
// program that loads this library with RTLD_LOCAL (as Python's ctypes does)
// leaves them out of it, and the module would not load; re-opening the
// library with RTLD_NOLOAD | RTLD_GLOBAL promotes the copy already loaded.
#include <dlfcn.h>

#include "library_self.h"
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

}  // namespace

std::string LibraryFolder() {
    const std::string library = LibraryPath();
    if (library.empty()) return "";
    const size_t slash = library.rfind('/');
    return slash == std::string::npos ? "." : library.substr(0, slash);
}

const std::vector<std::string> &ModuleRelativePaths() {
    // Installed, in its private folder (a plugin, kept out of the linker's
    // path); in a build tree, beside the library.
    static const std::vector<std::string> paths{"vs_pcl/libvs_pcl.so", "libvs_pcl.so"};
    return paths;
}

void *HoldLibrary(std::string *error) {
    const std::string library = LibraryPath();
    void *self =
        library.empty() ? nullptr : dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    if (self == nullptr) {
        const char *reason = dlerror();
        *error = "cannot make the host functions global: " +
                 std::string(reason != nullptr ? reason : "the library's own path is unknown");
    }
    return self;
}

void ReleaseLibrary(void *hold) {
    if (hold != nullptr) dlclose(hold);
}

}  // namespace vs_host_library
