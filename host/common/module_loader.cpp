// Loading the module and taking its routine table and data, alike on every
// platform; the platform's own calls are behind module_loader_platform.h.
#include "module_loader.h"

#include <cstring>

#include "module_loader_platform.h"

namespace vs_host {

bool OpenModule(const std::string &path, ModuleApi *api, std::string *error) {
    const std::string exact = platform::ExactPath(path);
    // No call needs an unload when this one fails, since a null handle means nothing was opened.
    void *handle = platform::LoadLibraryAt(exact, error);
    if (handle == nullptr) return false;
    auto getRtns =
        reinterpret_cast<decltype(&VwGetRtns)>(platform::LibrarySymbol(handle, "VwGetRtns"));
    // This check comes before api is touched, so a library that is not a module is unloaded again
    // and the caller's api keeps what it held.
    if (getRtns == nullptr) {
        *error = exact + ": not a filter module (no VwGetRtns)";
        platform::UnloadLibrary(handle);
        return false;
    }
    *api = ModuleApi{};
    api->handle = handle;
    api->path = exact;
    // The table has to be filled before TakeRoutines copies its entries out.
    getRtns(api->table, VW_INTERFACE_VERSION);
    TakeRoutines(api);
    // Either symbol may be missing without failing the load: formatId is then null, and
    // ModuleVersion answers "unknown" for a null marker.
    api->formatId = static_cast<const VwFormatId *>(platform::LibrarySymbol(handle, "VwPclId"));
    api->versionMarker =
        static_cast<const char *const *>(platform::LibrarySymbol(handle, "version"));
    return true;
}

void CloseModule(ModuleApi *api) {
    // The reset below leaves a null handle, so closing twice unloads nothing the second time.
    if (api->handle != nullptr) platform::UnloadLibrary(api->handle);
    *api = ModuleApi{};
}

void *ModuleSymbol(const ModuleApi &api, const char *name) {
    return api.handle != nullptr ? platform::LibrarySymbol(api.handle, name) : nullptr;
}

std::string ModuleVersion(const ModuleApi &api) {
    if (api.versionMarker == nullptr) return "unknown";
    const char *marker = *api.versionMarker + 1;  // after the leading NUL
    // A NUL followed by "ZEP_VER=1.2" gives "1.2".
    const char *prefix = "ZEP_VER=";
    return std::strncmp(marker, prefix, std::strlen(prefix)) == 0 ? marker + std::strlen(prefix)
                                                                  : "unknown";
}

}  // namespace vs_host
