// A build without archives: no name is taken as one.
#include "archives.h"

namespace pcl2txt {

std::string ArchiveSupport() { return {}; }

bool ArchiveMagic(const unsigned char *, size_t) { return false; }

std::string ArchiveStem(const std::string &) { return {}; }

bool ListArchive(const std::string &, uint64_t,
                 const std::function<std::string(const std::string &)> &,
                 const std::function<void(const std::string &)> &,
                 const std::function<void(const std::string &, const char *)> &, size_t *,
                 std::string *error, bool *partial) {
    *error = "pcl2txt was built without archives";
    *partial = false;
    return false;
}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::Read(size_t, const std::string &, uint64_t, std::string *, int *,
                         std::string *message) {
    *message = "pcl2txt was built without archives";
    return false;
}

}  // namespace pcl2txt
