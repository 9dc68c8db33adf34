// This library's own file, as each system finds it: where it lies, what the
// module is called beside it, and a hold on the library while the module
// uses its host functions.  One implementation per system
// (library_self_posix.cpp, library_self_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace vs_host_library {

// The folder this library was loaded from, or "" if unknown.
std::string LibraryFolder();

// Where the module lies relative to that folder, first found first.
const std::vector<std::string> &ModuleRelativePaths();

// A hold on this library, made so that the module it loads can resolve the
// host functions in it; null with `error` set when it cannot be had.
void *HoldLibrary(std::string *error);
// Lets the hold go, after the module is closed.
void ReleaseLibrary(void *hold);

}  // namespace vs_host_library
