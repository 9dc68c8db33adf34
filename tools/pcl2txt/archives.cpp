// Reading archives with libarchive, loaded when the first archive is
// named: linked in, it and what it links (libxml2, ICU, the compressors)
// would cost every run 4 MiB of memory and the time to load them.
#include "archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "folder_walk.h"
#include "full_io.h"
#include "loaded_library.h"
#include "member_path.h"
#include "quote.h"

namespace pcl2txt {

using vs_host::WriteAll;

namespace {

// libarchive's calls that pcl2txt makes, found in the library by name.
struct Libarchive {
    decltype(&archive_version_string) version_string;
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_support_filter_all) support_filter_all;
    decltype(&archive_read_open_filename) open_filename;
    decltype(&archive_read_open_fd) open_fd;
    decltype(&archive_read_next_header) next_header;
    decltype(&archive_read_data) read_data;
    decltype(&archive_read_free) read_free;
    decltype(&archive_error_string) error_string;
    decltype(&archive_format) format;
    decltype(&archive_filter_count) filter_count;
    decltype(&archive_entry_filetype) entry_filetype;
    decltype(&archive_entry_hardlink) entry_hardlink;
    decltype(&archive_entry_pathname) entry_pathname;
    decltype(&archive_entry_size_is_set) entry_size_is_set;
    decltype(&archive_entry_size) entry_size;
    // The formats read.
    decltype(&archive_read_support_format_zip) formats[9];
};

// Each call's name and where its address goes.
#define PCL2TXT_CALL(field, name) \
    { #name, &lib.field }

// The library, loaded once; null when it cannot be, with the reason.
const Libarchive *Load(std::string *error) {
    static Libarchive lib;
    static std::string failure;
    static const bool loaded = [] {
        const LoadedCall calls[] = {
            PCL2TXT_CALL(version_string, archive_version_string),
            PCL2TXT_CALL(read_new, archive_read_new),
            PCL2TXT_CALL(support_filter_all, archive_read_support_filter_all),
            PCL2TXT_CALL(open_filename, archive_read_open_filename),
            PCL2TXT_CALL(open_fd, archive_read_open_fd),
            PCL2TXT_CALL(next_header, archive_read_next_header),
            PCL2TXT_CALL(read_data, archive_read_data),
            PCL2TXT_CALL(read_free, archive_read_free),
            PCL2TXT_CALL(error_string, archive_error_string),
            PCL2TXT_CALL(format, archive_format),
            PCL2TXT_CALL(filter_count, archive_filter_count),
            PCL2TXT_CALL(entry_filetype, archive_entry_filetype),
            PCL2TXT_CALL(entry_hardlink, archive_entry_hardlink),
            PCL2TXT_CALL(entry_pathname, archive_entry_pathname),
            PCL2TXT_CALL(entry_size_is_set, archive_entry_size_is_set),
            PCL2TXT_CALL(entry_size, archive_entry_size),
            PCL2TXT_CALL(formats[0], archive_read_support_format_zip),
            PCL2TXT_CALL(formats[1], archive_read_support_format_tar),
            PCL2TXT_CALL(formats[2], archive_read_support_format_cpio),
            PCL2TXT_CALL(formats[3], archive_read_support_format_lha),
            PCL2TXT_CALL(formats[4], archive_read_support_format_7zip),
            PCL2TXT_CALL(formats[5], archive_read_support_format_iso9660),
            PCL2TXT_CALL(formats[6], archive_read_support_format_cab),
            PCL2TXT_CALL(formats[7], archive_read_support_format_rar),
            PCL2TXT_CALL(formats[8], archive_read_support_format_rar5),
        };
        return LoadCalls(PCL2TXT_LIBARCHIVE, calls, std::size(calls), &failure);
    }();
    if (!loaded) *error = "cannot read archives: " + failure;
    return loaded ? &lib : nullptr;
}
#undef PCL2TXT_CALL

constexpr size_t kBlock = 64 * 1024;

// The archive in `file`, open; null with the reason.  A found archive is
// read from a descriptor opened without following links, *fd, which the
// caller closes after the archive.
struct archive *OpenArchive(const Libarchive *lib, const ArchiveFile &file, int *fd,
                            std::string *error) {
    *fd = -1;
    if (lib == nullptr) return nullptr;
    if (!file.below.empty()) {
        bool replaced = false;
        *fd = OpenFound(file.folder, file.below, file.device, file.inode, &replaced);
        if (*fd < 0) {
            *error = replaced ? "replaced since its folder was read (by a link or another file)"
                              : std::strerror(errno);
            return nullptr;
        }
    }
    struct archive *a = lib->read_new();
    if (a == nullptr) {
        *error = std::strerror(ENOMEM);
        return nullptr;
    }
    for (auto format : lib->formats) format(a);
    lib->support_filter_all(a);
    // Judged by the first header.
    if (*fd >= 0)
        lib->open_fd(a, *fd, kBlock);
    else
        lib->open_filename(a, file.path.c_str(), kBlock);
    return a;
}

void CloseArchive(const Libarchive *lib, struct archive *a, int *fd) {
    if (a != nullptr) lib->read_free(a);
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

std::string ErrorOf(const Libarchive *lib, struct archive *a, const char *otherwise) {
    const char *text = lib->error_string(a);
    std::string message = text != nullptr ? text : otherwise;
    // Some of libarchive's messages end in a line feed of their own.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? otherwise : message;
}

// Rounds down to whole MiB; the limits that RunDocuments passes are whole MiB already.
std::string Mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// libarchive gives names in the calling thread's locale, which pcl2txt
// (never calling setlocale) leaves at "C": a name stored as UTF-8 (a ZIP's
// flag, a pax header) could then not be had at all.  While one lives, the
// thread's names come as UTF-8; one written in another code page comes as
// its bytes.
class Utf8Names {
public:
    Utf8Names() {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        previous_ = utf8 != static_cast<locale_t>(0) ? uselocale(utf8) : static_cast<locale_t>(0);
    }
    ~Utf8Names() {
        if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
    }
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    locale_t previous_;
};

bool ValidUtf8(const char *text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p != 0) {
        const int more = *p < 0x80             ? 0
                         : (*p & 0xE0) == 0xC0 ? 1
                         : (*p & 0xF0) == 0xE0 ? 2
                         : (*p & 0xF8) == 0xF0 ? 3
                                               : -1;
        if (more < 0 || (more == 1 && *p < 0xC2)) return false;
        ++p;
        for (int i = 0; i < more; ++i, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

// The member's name as people read it.  Archives made on a PC (ZIP without
// its UTF-8 flag, LHA, CAB) hold names in the code page DOS wrote them
// in, as the letters' own bytes are: a name that is not UTF-8 is decoded
// from CP437, as the text is.
std::string MemberName(const Libarchive *lib, struct archive *a, struct archive_entry *entry,
                       const std::function<std::string(const std::string &)> &decode) {
    const char *raw = lib->entry_pathname(entry);
    if (raw == nullptr || ValidUtf8(raw)) return raw != nullptr ? raw : "";
    const int format = lib->format(a) & ARCHIVE_FORMAT_BASE_MASK;
    const bool dos = format == ARCHIVE_FORMAT_ZIP || format == ARCHIVE_FORMAT_LHA ||
                     format == ARCHIVE_FORMAT_CAB;
    return dos ? decode(raw) : raw;
}

// Whether a reader passes a member of an archive of this format, not
// compressed as a whole, by seeking past it: each member is stored or
// compressed alone.  7z, RAR and CAB compress members together.
bool PassedBySeeking(int format) {
    switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_ISO9660:
    case ARCHIVE_FORMAT_LHA: return true;
    default: return false;
    }
}

}  // namespace

// Loads the library if nothing has yet, so asking for the version also tells whether archives can
// be read in this run.
std::string ArchiveSupport() {
    std::string error;
    const Libarchive *lib = Load(&error);
    return lib != nullptr ? lib->version_string() : "none (" + error + ")";
}

bool ArchiveMagic(const unsigned char *head, size_t n) {
    // Where each format's, or each of tar's compressions', signature lies.
    static const struct {
        size_t at;
        const char *bytes;
        size_t size;
    } kSignatures[] = {
        {0, "PK\x03\x04", 4},
        {0, "PK\x05\x06", 4},  // ZIP, an empty ZIP
        {0, "\x1f\x8b", 2},
        {0, "BZh", 3},  // gzip, bzip2
        {0,
         "\xfd"
         "7zXZ\0",
         6},
        {0, "\x28\xb5\x2f\xfd", 4},  // xz, zstd
        {0, "\x04\x22\x4d\x18", 4},
        {0, "LZIP", 4},  // lz4, lzip
        {0, "\x1f\x9d", 2},
        {0, "\x89LZO", 4},  // compress, lzop
        {0, "7z\xbc\xaf\x27\x1c", 6},
        {0, "Rar!\x1a\x07", 6},  // 7z, RAR
        {0, "MSCF", 4},
        {0, "0707", 4},  // CAB, cpio
        {2, "-lh", 3},
        {257, "ustar", 5},  // LHA, tar
    };
    for (const auto &signature : kSignatures)
        if (n >= signature.at + signature.size &&
            std::memcmp(head + signature.at, signature.bytes, signature.size) == 0)
            return true;
    return false;
}

bool ListArchive(const ArchiveFile &file, uint64_t limit,
                 const std::function<std::string(const std::string &)> &decode,
                 const std::function<void(const std::string &member)> &member,
                 const std::function<void(const std::string &member, const char *reason)> &refused,
                 size_t *skipped, std::string *error, bool *partial, bool *seekable) {
    *partial = false;
    *seekable = false;
    const Utf8Names names;
    const Libarchive *lib = Load(error);
    int fd = -1;
    struct archive *a = OpenArchive(lib, file, &fd, error);
    if (a == nullptr) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    std::unordered_set<std::string> seen;
    uint64_t expanded = 0;
    bool ok = true;
    // A member is listed once the header after it has been read: only then
    // is its data known to be there whole.
    std::string pending;
    for (;;) {
        struct archive_entry *entry;
        const int got = lib->next_header(a, &entry);
        if (got < ARCHIVE_WARN && got != ARCHIVE_EOF) {
            // Damage past the first member: what came before it is sound.
            *partial = !pending.empty() || !seen.empty();
            *error = ErrorOf(lib, a, "not an archive this build reads");
            if (!pending.empty()) *error = "damaged from " + QuotedName(pending) + " on: " + *error;
            ok = false;
            break;
        }
        if (!pending.empty()) member(pending);
        pending.clear();
        if (got == ARCHIVE_EOF) break;
        // Every entry counts, refused or skipped too: the reader passes
        // through its bytes as through a letter's.
        if (lib->entry_size_is_set(entry))
            expanded += static_cast<uint64_t>(lib->entry_size(entry));
        if (expanded > limit) {
            *error = "expands past " + Mib(limit) + " (--archive-limit); nothing converted";
            ok = false;
            break;
        }
        if (lib->entry_filetype(entry) != AE_IFREG || lib->entry_hardlink(entry) != nullptr) {
            if (lib->entry_filetype(entry) != AE_IFDIR) ++*skipped;
            continue;
        }
        const std::string raw = MemberName(lib, a, entry, decode);
        const char *reason = nullptr;
        const std::string safe = SafePath(raw.c_str(), &reason);
        if (safe.empty()) {
            refused(raw, reason);
            continue;
        }
        if (!seen.insert(safe).second) {
            refused(raw, "a second member of this path");
            continue;
        }
        pending = safe;
    }
    *seekable = ok && lib->filter_count(a) == 1 && PassedBySeeking(lib->format(a));
    CloseArchive(lib, a, &fd);
    return ok;
}

ArchiveReader::ArchiveReader(ArchiveFile file, uint64_t limit, size_t members, size_t readers,
                             SpillMaker makeSpill, NameDecoder decode, WantedOf wantedOf)
    : file_(std::move(file)),
      limit_(limit),
      members_(members),
      makeSpill_(std::move(makeSpill)),
      decode_(std::move(decode)),
      wantedOf_(std::move(wantedOf)),
      lanes_(std::max<size_t>(1, std::min(readers, members))) {
    for (size_t i = 0; i < lanes_.size(); ++i) lanes_[i].turn = i;
}

ArchiveReader::~ArchiveReader() {
    for (auto &read : ahead_)
        if (read.second.fd >= 0) ::close(read.second.fd);
    for (Lane &lane : lanes_) Close(lane);
}

void ArchiveReader::Close(Lane &lane) {
    std::string error;
    const Libarchive *lib = Load(&error);
    if (lib != nullptr) CloseArchive(lib, lane.archive, &lane.fd);
    lane.archive = nullptr;
}

bool ArchiveReader::Open(Lane &lane, std::string *message) {
    lane.archive = OpenArchive(Load(message), file_, &lane.fd, message);
    if (lane.archive == nullptr && lane.fd >= 0) ::close(lane.fd);
    if (lane.archive == nullptr) lane.fd = -1;
    return lane.archive != nullptr;
}

bool ArchiveReader::Read(size_t ordinal, const std::string &member, uint64_t want,
                         std::string *bytes, int *fd, std::string *message) {
    Lane &lane = lanes_[ordinal % lanes_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    turnCame_[ordinal % kTurnSlots].wait(lock, [&] {
        return (lane.turn == ordinal && !lane.reading) || ahead_.count(ordinal) != 0;
    });
    Taken taken;
    const auto read = ahead_.find(ordinal);
    if (read != ahead_.end()) {
        taken = std::move(read->second);
        ahead_.erase(read);
        --lane.ahead;
    } else {
        // The lane's archive is this thread's while it reads: the others
        // take what was read for them meanwhile, without waiting on it.
        lane.reading = true;
        const Utf8Names names;
        lock.unlock();
        taken = ReadNext(lane, member, want);
        lock.lock();
        lane.turn += lanes_.size();
        size_t held = 0;
        while (lane.turn < members_ && !lane.failed && lane.ahead < kReadAhead &&
               held < kReadAheadBytes) {
            const size_t next = lane.turn;
            const Wanted wanted = wantedOf_(next);
            lock.unlock();
            Taken early = ReadNext(lane, wanted.member, wanted.want);
            lock.lock();
            held += early.fd >= 0 ? kInMemory : early.bytes.size();
            ahead_.emplace(next, std::move(early));
            ++lane.ahead;
            lane.turn += lanes_.size();
            turnCame_[next % kTurnSlots].notify_all();
        }
        lane.reading = false;
        turnCame_[lane.turn % kTurnSlots].notify_all();
    }
    *bytes = std::move(taken.bytes);
    *fd = taken.fd;
    *message = std::move(taken.message);
    return taken.ok;
}

// A member that cannot be read (encrypted, damaged, of a method this build
// lacks) fails alone.  One whose damage leaves the reader unable to go on
// has the archive opened again for the next member, which is sought past
// it; when the archive cannot be read past the damage either (a stream cut
// short), its reading ends there, the damage told once, by the member it
// struck.  Called by the lane's reading thread alone, without the lock.
ArchiveReader::Taken ArchiveReader::ReadNext(Lane &lane, const std::string &member, uint64_t want) {
    Taken taken;
    Failure failure = Failure::None;
    if (!lane.failed) {
        const bool reopened = lane.reopen;
        lane.reopen = false;
        if (lane.archive == nullptr && !Open(lane, &taken.message))
            failure = Failure::Archive;
        else
            taken.ok =
                ReadTurn(lane, member, want, &taken.bytes, &taken.fd, &taken.message, &failure);
        if (failure == Failure::Data) {
            Close(lane);
            lane.reopen = true;
        }
        // Told once, whichever lane came to it first.
        if (failure == Failure::Archive && (reopened || damageTold_.exchange(true)))
            taken.message.clear();
    }
    lane.failed = lane.failed || failure == Failure::Archive;
    // After the lane's last member, or when it can read no more.
    if (lane.turn + lanes_.size() >= members_ || lane.failed) Close(lane);
    return taken;
}

bool ArchiveReader::ReadTurn(Lane &lane, const std::string &member, uint64_t want,
                             std::string *bytes, int *fd, std::string *message, Failure *failure) {
    const Libarchive *lib = Load(message);  // loaded already: the archive is open
    // Past what the listing refused or skipped, and the other lanes'
    // members, to the member.
    for (;;) {
        struct archive_entry *entry;
        const int got = lib->next_header(lane.archive, &entry);
        if (got == ARCHIVE_EOF) {
            *message = "no longer in the archive";
            *failure = Failure::Archive;
            return false;
        }
        if (got == ARCHIVE_FATAL) {
            *message = ErrorOf(lib, lane.archive, "cannot be read");
            *failure = Failure::Archive;
            return false;
        }
        const char *reason = nullptr;
        const bool ours =
            lib->entry_filetype(entry) == AE_IFREG && lib->entry_hardlink(entry) == nullptr &&
            SafePath(MemberName(lib, lane.archive, entry, decode_).c_str(), &reason) == member;
        if (ours && got < ARCHIVE_WARN) {
            *message = ErrorOf(lib, lane.archive, "cannot be read");
            *failure = Failure::Member;
            return false;
        }
        if (ours) break;
    }
    char block[kBlock];
    for (uint64_t got = 0; got < want;) {
        const la_ssize_t n = lib->read_data(
            lane.archive, block, static_cast<size_t>(std::min<uint64_t>(sizeof block, want - got)));
        if (n < 0) {
            *message = ErrorOf(lib, lane.archive, "cannot be read");
            *failure = n == ARCHIVE_FATAL ? Failure::Data : Failure::Member;
            return false;
        }
        if (n == 0) break;
        got += static_cast<uint64_t>(n);
        if (expanded_.fetch_add(static_cast<uint64_t>(n)) + static_cast<uint64_t>(n) > limit_) {
            *message = "the archive expands past " + Mib(limit_) +
                       " (--archive-limit); stopped before this member";
            return false;
        }
        if (*fd < 0 && bytes->size() + static_cast<size_t>(n) <= kInMemory) {
            bytes->append(block, static_cast<size_t>(n));
            continue;
        }
        if (*fd < 0) {
            *fd = makeSpill_(message);
            if (*fd < 0) return false;
            if (const int error = WriteAll(*fd, bytes->data(), bytes->size())) {
                *message = std::string("cannot spool: ") + std::strerror(error);
                return false;
            }
            bytes->clear();
        }
        if (const int error = WriteAll(*fd, block, static_cast<size_t>(n))) {
            *message = std::string("cannot spool: ") + std::strerror(error);
            return false;
        }
    }
    if (*fd >= 0 && ::lseek(*fd, 0, SEEK_SET) != 0) {
        *message = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace pcl2txt
