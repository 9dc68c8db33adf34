// The names pcl2txt takes as archives, in every build: one without
// libarchive refuses them by name rather than read them as letters.
#include <strings.h>

#include <string_view>

#include "archives.h"
#include "file_system.h"

namespace pcl2txt {

namespace {

// The names taken as archives, longest first where one ends another:
// every compression of tar that libarchive reads, in its long and short
// names, then the other formats.
constexpr std::string_view kExtensions[] = {
    ".tar.gz",  ".tar.bz2", ".tar.xz",  ".tar.zst", ".tar.lzma", ".tar.lz", ".tar.Z",
    ".tar.lz4", ".tar.lzo", ".tar.lrz", ".tgz",     ".tbz",      ".tbz2",   ".tb2",
    ".txz",     ".tzst",    ".taz",     ".tlz",     ".tar",      ".zip",    ".lha",
    ".lzh",     ".7z",      ".iso",     ".cab",     ".cpio",     ".rar",
};

}  // namespace

// Every named input is asked, so an extension whose last letter differs
// is passed over before its whole is compared: the case bit set on both
// makes a letter's two cases one and leaves every digit as it is.
std::string ArchiveStem(const std::string &name) {
    const std::string_view base = std::string_view(name).substr(vs_host::LastPartStart(name));
    if (base.empty()) return {};
    for (const std::string_view extension : kExtensions) {
        const size_t n = extension.size();
        if (base.size() <= n || (base.back() | 0x20) != (extension.back() | 0x20) ||
            strncasecmp(base.data() + base.size() - n, extension.data(), n) != 0)
            continue;
        return std::string(base.substr(0, base.size() - n));
    }
    return {};
}

}  // namespace pcl2txt
