// The module loader's platform calls on Windows: LoadLibrary,
// GetProcAddress, FreeLibrary.  vs_pcl.dll imports the host functions from
// vs_pcl_host.dll, which Windows finds as for any DLL a DLL imports: one of
// that name already loaded, else the program's folder first.
#include <windows.h>

#include "module_loader_platform.h"
#include "windows_system.h"

namespace vs_host::platform {

namespace {

std::string SystemMessage(DWORD code) {
    char *text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = n > 0 ? std::string(text, n) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

}  // namespace

std::string ExactPath(const std::string &path) {
    return path.find_first_of("/\\") == std::string::npos ? ".\\" + path : path;
}

void *LoadLibraryAt(const std::string &exactPath, std::string *error) {
    std::wstring wide;
    if (!WideName(exactPath, &wide)) {
        *error = exactPath + ": not a UTF-8 name";
        return nullptr;
    }
    HMODULE library = LoadLibraryW(wide.c_str());
    if (library == nullptr) *error = exactPath + ": " + SystemMessage(GetLastError());
    return library;
}

void UnloadLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

// Through the one function type that casts to any other (FARPROC does
// not, to the compiler).
void *LibrarySymbol(void *library, const char *name) {
    using AnyFunction = void (*)(void);
    const auto found =
        reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(library), name));
    return reinterpret_cast<void *>(found);
}

}  // namespace vs_host::platform
