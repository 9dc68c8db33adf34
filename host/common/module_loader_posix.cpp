// dlopen of the module and its routine table (module_loader_windows.cpp
// loads it with LoadLibrary).
#include <dlfcn.h>

#include "module_loader.h"

namespace vs_host {

bool OpenModule(const std::string &path, ModuleApi *api, std::string *error) {
    const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
    void *handle = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        *error = reason != nullptr ? reason : exact + ": cannot be loaded";
        return false;
    }
    auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(dlsym(handle, "VwGetRtns"));
    if (getRtns == nullptr) {
        *error = exact + ": not a filter module (no VwGetRtns)";
        dlclose(handle);
        return false;
    }
    *api = ModuleApi{};
    api->handle = handle;
    api->path = exact;
    getRtns(api->table, VW_INTERFACE_VERSION);
    TakeRoutines(api);
    api->formatId = static_cast<const VwFormatId *>(dlsym(handle, "VwPclId"));
    api->versionMarker = static_cast<const char *const *>(dlsym(handle, "version"));
    return true;
}

void CloseModule(ModuleApi *api) {
    if (api->handle != nullptr) dlclose(api->handle);
    *api = ModuleApi{};
}

void *ModuleSymbol(const ModuleApi &api, const char *name) {
    return api.handle != nullptr ? dlsym(api.handle, name) : nullptr;
}

}  // namespace vs_host
