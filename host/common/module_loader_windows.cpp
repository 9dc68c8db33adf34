// LoadLibrary of vs_pcl.dll and its routine table (module_loader_posix.cpp
// loads libvs_pcl.so with dlopen).  The module imports the host functions
// from vs_pcl_host.dll, which Windows finds as for any DLL a DLL imports:
// one of that name already loaded, else the program's folder first.
#include <windows.h>

#include <string>

#include "module_loader.h"

namespace vs_host {

namespace {

std::wstring Wide(const std::string &utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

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

HMODULE Module(const ModuleApi &api) { return static_cast<HMODULE>(api.handle); }

// An exported name as GetProcAddress finds it, as the routine type that
// casts to any other (FARPROC does not, to the compiler).
VwRtn Export(HMODULE module, const char *name) {
    return reinterpret_cast<VwRtn>(GetProcAddress(module, name));
}

}  // namespace

bool OpenModule(const std::string &path, ModuleApi *api, std::string *error) {
    const std::string exact = path.find_first_of("/\\") == std::string::npos ? ".\\" + path : path;
    HMODULE module = LoadLibraryW(Wide(exact).c_str());
    if (module == nullptr) {
        *error = exact + ": " + SystemMessage(GetLastError());
        return false;
    }
    auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(Export(module, "VwGetRtns"));
    if (getRtns == nullptr) {
        *error = exact + ": not a filter module (no VwGetRtns)";
        FreeLibrary(module);
        return false;
    }
    *api = ModuleApi{};
    api->handle = module;
    api->path = exact;
    getRtns(api->table, VW_INTERFACE_VERSION);
    TakeRoutines(api);
    api->formatId = reinterpret_cast<const VwFormatId *>(Export(module, "VwPclId"));
    api->versionMarker = reinterpret_cast<const char *const *>(Export(module, "version"));
    return true;
}

void CloseModule(ModuleApi *api) {
    if (api->handle != nullptr) FreeLibrary(Module(*api));
    *api = ModuleApi{};
}

void *ModuleSymbol(const ModuleApi &api, const char *name) {
    return api.handle != nullptr ? reinterpret_cast<void *>(Export(Module(api), name)) : nullptr;
}

}  // namespace vs_host
