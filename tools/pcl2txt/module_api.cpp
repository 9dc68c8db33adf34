// Finding the module: the places pcl2txt tries, in order.
#include "module_api.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pcl2txt {

namespace {

// Gives the folder part of the path behind /proc/self/exe: "/usr/bin/pcl2txt" yields "/usr/bin". A
// failed readlink falls back to ".", the current folder.
std::string ExecutableDir() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating NUL, so the length comes from its return value.
    std::string exe(path.data(), static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace

bool LoadModule(const std::string &explicitPath, ModuleApi *api, std::string *error) {
    std::vector<std::string> candidates;
    const char *fromEnv = std::getenv("VS_PCL_MODULE");
    if (!explicitPath.empty()) {
        // A path given explicitly or by the environment is the sole candidate, with no fallback to
        // the folders below; an empty variable counts as unset.
        candidates.push_back(explicitPath);
    } else if (fromEnv != nullptr && *fromEnv != '\0') {
        candidates.push_back(fromEnv);
    } else {
        const std::string dir = ExecutableDir();
        candidates.push_back(dir + "/libvs_pcl.so");
        candidates.push_back(dir + "/" PCL2TXT_MODULE_DIR_FROM_BIN "/libvs_pcl.so");
    }
    for (const std::string &path : candidates) {
        // A lone candidate skips this test, so OpenModule itself words the error. With two, a
        // failure moves on to the next, and *error keeps the last reason.
        if (candidates.size() > 1 && access(path.c_str(), F_OK) != 0) {
            *error = path + ": cannot open shared object file: No such file or directory";
            continue;
        }
        if (vs_host::OpenModule(path, api, error)) return true;
    }
    return false;
}

}  // namespace pcl2txt
