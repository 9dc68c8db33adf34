// Finding and loading the module, and reading its routine table.
#include "module_api.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pcl2txt {

namespace {

std::string ExecutableDir() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    std::string exe(path.data(), static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

template <typename F>
F Entry(const VwRtn *table, int index) {
    return reinterpret_cast<F>(table[index]);
}

}  // namespace

bool LoadModule(const std::string &explicitPath, ModuleApi *api, std::string *error) {
    std::vector<std::string> candidates;
    const char *fromEnv = std::getenv("VS_PCL_MODULE");
    if (!explicitPath.empty()) {
        candidates.push_back(explicitPath);
    } else if (fromEnv != nullptr && *fromEnv != '\0') {
        candidates.push_back(fromEnv);
    } else {
        const std::string dir = ExecutableDir();
        candidates.push_back(dir + "/libvs_pcl.so");
        candidates.push_back(dir + "/../lib/libvs_pcl.so");
    }
    std::string reason;
    for (const std::string &path : candidates) {
        // A path with a slash, so dlopen never searches the library path.
        const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
        if (candidates.size() > 1 && access(exact.c_str(), F_OK) != 0) {
            reason = exact + ": cannot open shared object file: No such file or directory";
            continue;
        }
        void *handle = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            reason = dlerror();
            continue;
        }
        auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(dlsym(handle, "VwGetRtns"));
        if (getRtns == nullptr) {
            reason = exact + ": not a filter module (no VwGetRtns)";
            dlclose(handle);
            continue;
        }
        VwRtn table[VW_RTN_COUNT] = {};
        getRtns(table, VW_INTERFACE_VERSION);
        api->handle = handle;
        api->path = exact;
        api->open = Entry<decltype(api->open)>(table, VW_RTN_STREAM_OPEN);
        api->section = Entry<decltype(api->section)>(table, VW_RTN_STREAM_SECTION);
        api->read = Entry<decltype(api->read)>(table, VW_RTN_STREAM_READ);
        api->getInfo = Entry<decltype(api->getInfo)>(table, VW_RTN_GET_INFO);
        api->localUp = Entry<decltype(api->localUp)>(table, VW_RTN_LOCAL_UP);
        api->localDown = Entry<decltype(api->localDown)>(table, VW_RTN_LOCAL_DOWN);
        api->allocProc = Entry<decltype(api->allocProc)>(table, VW_RTN_ALLOC_PROC);
        api->freeProc = Entry<decltype(api->freeProc)>(table, VW_RTN_FREE_PROC);
        api->setUser = Entry<decltype(api->setUser)>(table, VW_RTN_SET_USER);
        api->setSoRtn = Entry<decltype(api->setSoRtn)>(table, VW_RTN_SET_SO_RTN);
        api->close = Entry<decltype(api->close)>(table, VW_RTN_STREAM_CLOSE);
        api->formatId = static_cast<const VwFormatId *>(dlsym(handle, "VwPclId"));
        api->versionMarker = static_cast<const char *const *>(dlsym(handle, "version"));
        return true;
    }
    *error = reason;
    return false;
}

std::string ModuleVersion(const ModuleApi &api) {
    if (api.versionMarker == nullptr) return "unknown";
    const char *marker = *api.versionMarker + 1;  // after the leading NUL
    const char *prefix = "ZEP_VER=";
    return std::strncmp(marker, prefix, std::strlen(prefix)) == 0 ? marker + std::strlen(prefix)
                                                                 : "unknown";
}

}  // namespace pcl2txt
