// This library's own file on Windows: vs_pcl_host.dll, whose exports the
// module's DLL imports by the DLL's name, so no promotion is needed; the
// hold is a reference that keeps this DLL loaded while the module is.
#include <windows.h>

#include "library_self.h"
#include "vs_pcl/vs_pcl_host.h"
#include "windows_system.h"

namespace vs_host_library {

namespace {

// This DLL, found by the address of one of its functions; with `hold`, one
// more reference to it is taken.
HMODULE ThisLibrary(bool hold) {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                        (hold ? 0 : GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
    return GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&vs_pcl_open), &module) != 0
               ? module
               : nullptr;
}

}  // namespace

std::string LibraryFolder() {
    const HMODULE module = ThisLibrary(false);
    if (module == nullptr) return "";
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return "";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? "." : vs_host::Utf8Name(path.substr(0, slash).c_str());
}

const std::vector<std::string> &ModuleRelativePaths() {
    // Beside the host library, installed and as built alike.
    static const std::vector<std::string> paths{"vs_pcl.dll"};
    return paths;
}

void *HoldLibrary(std::string *error) {
    const HMODULE self = ThisLibrary(true);
    if (self == nullptr) *error = "cannot find the host library's own DLL";
    return self;
}

void ReleaseLibrary(void *hold) {
    if (hold != nullptr) FreeLibrary(static_cast<HMODULE>(hold));
}

}  // namespace vs_host_library
