// LoadLibrary of the module.
#include <windows.h>

#include <cstring>

#include "module_loader.h"
#include "windows_system.h"

namespace vs_host {

namespace {

// Windows' own words for the last error, without the line end it adds.
std::string LastErrorText() {
    const DWORD code = GetLastError();
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string words = n != 0 ? Utf8Name(text) : "error " + std::to_string(code);
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return words;
}

void *Symbol(HMODULE module, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(module, name));
}

}  // namespace

bool OpenModule(const std::string &path, ModuleApi *api, std::string *error) {
    const std::string exact = path.find_first_of("/\\") == std::string::npos ? ".\\" + path : path;
    std::wstring wide;
    if (!WideName(exact, &wide)) {
        *error = exact + ": the name is not UTF-8";
        return false;
    }
    // The DLLs the module imports (the host functions' DLL) are looked for
    // in its own folder first.
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        *error = exact + ": " + LastErrorText();
        return false;
    }
    auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(Symbol(module, "VwGetRtns"));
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
    api->formatId = static_cast<const VwFormatId *>(Symbol(module, "VwPclId"));
    api->versionMarker = static_cast<const char *const *>(Symbol(module, "version"));
    return true;
}

void CloseModule(ModuleApi *api) {
    if (api->handle != nullptr) FreeLibrary(static_cast<HMODULE>(api->handle));
    *api = ModuleApi{};
}

void *ModuleSymbol(const ModuleApi &api, const char *name) {
    return api.handle != nullptr ? Symbol(static_cast<HMODULE>(api.handle), name) : nullptr;
}

}  // namespace vs_host
