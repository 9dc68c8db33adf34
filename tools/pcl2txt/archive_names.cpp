// The names pcl2txt takes as archives, in every build: one without
// libarchive refuses them by name rather than read them as letters.
#include <strings.h>

#include <cstring>

#include "archives.h"
#include "file_system.h"

namespace pcl2txt {

namespace {

// The names taken as archives, longest first where one ends another:
// every compression of tar that libarchive reads, in its long and short
// names, then the other formats.
const char *const kExtensions[] = {
    ".tar.gz",  ".tar.bz2", ".tar.xz",  ".tar.zst", ".tar.lzma", ".tar.lz", ".tar.Z",
    ".tar.lz4", ".tar.lzo", ".tar.lrz", ".tgz",     ".tbz",      ".tbz2",   ".tb2",
    ".txz",     ".tzst",    ".taz",     ".tlz",     ".tar",      ".zip",    ".lha",
    ".lzh",     ".7z",      ".iso",     ".cab",     ".cpio",     ".rar",
};

}  // namespace

std::string ArchiveStem(const std::string &name) {
    const std::string base = name.substr(name.find_last_of(vs_host::kPathSeparators) + 1);
    for (const char *extension : kExtensions) {
        const size_t n = std::strlen(extension);
        if (base.size() > n && strcasecmp(base.c_str() + base.size() - n, extension) == 0)
            return base.substr(0, base.size() - n);
    }
    return {};
}

}  // namespace pcl2txt
