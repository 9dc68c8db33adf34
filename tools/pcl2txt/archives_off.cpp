// A build without archives: no name is taken as one.
#include "archives.h"

namespace pcl2txt {

std::string ArchiveSupport() { return {}; }

bool ArchiveMagic(const unsigned char *, size_t) { return false; }

std::string ArchiveStem(const std::string &) { return {}; }

bool ListArchive(const ArchiveFile &, uint64_t,
                 const std::function<std::string(const std::string &)> &,
                 const std::function<void(const std::string &)> &,
                 const std::function<void(const std::string &, const char *)> &, size_t *,
                 std::string *error, bool *partial, bool *seekable) {
    *error = "pcl2txt was built without archives";
    *partial = false;
    *seekable = false;
    return false;
}

ArchiveReader::ArchiveReader(ArchiveFile file, uint64_t limit, size_t members, size_t, SpillMaker,
                             NameDecoder, WantedOf)
    : file_(std::move(file)), limit_(limit), members_(members) {}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::Read(size_t, const std::string &, uint64_t, std::string *, int *,
                         std::string *message) {
    *message = "pcl2txt was built without archives";
    return false;
}

}  // namespace pcl2txt
