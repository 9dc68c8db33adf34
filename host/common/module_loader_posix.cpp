// The module loader's platform calls on POSIX: dlopen, dlsym, dlclose.
#include <dlfcn.h>

#include "module_loader_platform.h"

namespace vs_host::platform {

std::string ExactPath(const std::string &path) {
    // dlopen searches the library path for a name without a slash, so "a.so" becomes "./a.so",
    // while "lib/a.so" stays as it is.
    return path.find('/') == std::string::npos ? "./" + path : path;
}

void *LoadLibraryAt(const std::string &exactPath, std::string *error) {
    // RTLD_NOW resolves the imports here, so a missing host function fails the load and not a
    // later call.
    void *library = dlopen(exactPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        *error = reason != nullptr ? reason : exactPath + ": cannot be loaded";
    }
    return library;
}

void UnloadLibrary(void *library) { dlclose(library); }

void *LibrarySymbol(void *library, const char *name) { return dlsym(library, name); }

}  // namespace vs_host::platform
