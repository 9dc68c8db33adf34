// An archive member's path made safe to write below a folder.
#include "member_path.h"

#include <cstring>

namespace pcl2txt {

// Splits the raw path at slashes and rejoins the parts worth keeping, so "./a//b.pcl" becomes
// "a/b.pcl"; a refusal returns an empty string and sets *reason, which success leaves untouched.
std::string SafePath(const char *raw, const char **reason) {
    if (raw == nullptr || *raw == '\0') {
        *reason = "no name";
        return {};
    }
    if (*raw == '/') {
        *reason = "an absolute path";
        return {};
    }
    std::string path;
    for (const char *part = raw; *part != '\0';) {
        const size_t n = std::strcspn(part, "/");
        const std::string name(part, n);
        part += n + (part[n] == '/' ? 1 : 0);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            *reason = "'..' in its path";
            return {};
        }
        path += (path.empty() ? "" : "/") + name;
    }
    // Still empty when every part was dropped, as for "./.".
    if (path.empty()) *reason = "no name";
    return path;
}

}  // namespace pcl2txt
