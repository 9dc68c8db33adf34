// What the module loader asks of the platform: loading a library by path,
// finding a name in it, unloading it (module_loader_posix.cpp with dlopen,
// module_loader_windows.cpp with LoadLibrary).  Only module_loader.cpp
// calls these.
#pragma once

#include <string>

namespace vs_host::platform {

// The path as it is to be loaded: one without a folder is taken in the
// current one, never searched for.
std::string ExactPath(const std::string &path);
// The loaded library, or null with the reason in `error`.
void *LoadLibraryAt(const std::string &exactPath, std::string *error);
void UnloadLibrary(void *library);
// An exported name of the library, routine or data, or null.
void *LibrarySymbol(void *library, const char *name);

}  // namespace vs_host::platform
