// A build without libarchive (Windows, the cross builds): an archive, named
// as one, is refused, and no bytes are taken as one.
#include "archives.h"

namespace pcl2txt {

namespace {

constexpr const char *kNoArchives =
    "cannot read archives: this pcl2txt was built without libarchive (archives need a build "
    "with libarchive)";

}  // namespace

// Stands in for the archive reader with the same interface, so callers need no conditions of their
// own. ArchiveStem's empty answer keeps names from being taken as archives; ListArchive and Read
// fail with a message if called anyway.
std::string ArchiveSupport() { return {}; }

bool ArchiveMagic(const unsigned char *, size_t) { return false; }

bool ListArchive(const ArchiveFile &, uint64_t,
                 const std::function<std::string(const std::string &)> &,
                 const std::function<void(const std::string &)> &,
                 const std::function<void(const std::string &, const char *)> &, size_t *,
                 std::string *error, bool *partial, bool *seekable) {
    *error = kNoArchives;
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
    *message = kNoArchives;
    return false;
}

}  // namespace pcl2txt
