// Archives as collections of letters, read with libarchive: ZIP, tar and
// its compressions, LHA/LZH, 7z, ISO 9660, CAB, cpio and RAR, by name.
// Nothing is unpacked to disk: each member's bytes go to the module from
// memory when small, else from an unlinked temporary file.
//
// Hostile archives: a member whose path is absolute or has a ".." part is
// refused, as is a second member of a path already seen; members that are
// not regular files are skipped; an archive inside an archive is a member
// like any other, never opened.  An archive whose members expand past the
// limit (--archive-limit) by its headers is not read at all; one whose
// bytes pass it stops there: the member being read is not converted, nor
// any read after it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct archive;

namespace pcl2txt {

// Where an archive is: a path named on the command line, or a file -r
// found at `below` under `folder`, which must be the file the walk saw
// (`path` is then the two joined, for messages).
struct ArchiveFile {
    std::string path;
    std::string folder;
    std::string below;  // empty for a named archive
    uint64_t device = 0;
    uint64_t inode = 0;
};

// "libarchive 3.6.2", or empty when pcl2txt was built without archives.
std::string ArchiveSupport();

// Whether the first `n` bytes of a file are those of an archive this build
// reads.
bool ArchiveMagic(const unsigned char *head, size_t n);

// The name without its archive extension ("old-disk" for
// "dir/old-disk.tar.gz"), or empty when `name` is not named as an archive
// (in a build without libarchive too, which refuses it).
std::string ArchiveStem(const std::string &name);

// Lists the members of the archive at `path` in archive order, each
// regular file to `member` (its path, "./" and empty parts gone) or, when
// refused, to `refused` with the reason; links, devices and FIFOs are
// counted in *skipped.  False, with the message, when the archive cannot
// be read to its end, or expands past `limit` bytes by the sizes its
// headers give; *partial then tells whether the members listed are sound
// (the archive is damaged after them: a stream cut short) and may be read.
// *seekable tells whether a reader passes members by seeking, not
// decompressing them (a ZIP, a tar not compressed as a whole), so that
// several readers may share its members.  Names are decoded as
// ArchiveReader::NameDecoder has it.
bool ListArchive(const ArchiveFile &file, uint64_t limit,
                 const std::function<std::string(const std::string &)> &decode,
                 const std::function<void(const std::string &member)> &member,
                 const std::function<void(const std::string &member, const char *reason)> &refused,
                 size_t *skipped, std::string *error, bool *partial, bool *seekable);

// One archive read for the run, member by member in list order: the task
// of each member waits for its turn here, reads its bytes and goes on to
// convert them while the next member is read.  An archive whose members
// are passed by seeking is read by several readers at once, each with the
// archive open for itself and taking every readers-th member: one reader
// decompressing a large ZIP's members leaves the converting threads
// waiting.
class ArchiveReader {
public:
    // Members up to this size are held in memory, larger ones spooled.
    static constexpr size_t kInMemory = 256 * 1024;

    // Makes an unlinked temporary file, or answers -1 with the message.
    using SpillMaker = std::function<int(std::string *message)>;
    // A name's bytes from DOS (CP437) as UTF-8.
    using NameDecoder = std::function<std::string(const std::string &bytes)>;

    // What the task of a member asks of it: its path, and how many bytes.
    struct Wanted {
        std::string member;
        uint64_t want;
    };
    using WantedOf = std::function<Wanted(size_t ordinal)>;

    // `wantedOf` tells what the task of each member will ask, so that the
    // member can be read for it ahead of its coming.  `readers`, at least
    // one, is how many read the archive at once.
    ArchiveReader(ArchiveFile file, uint64_t limit, size_t members, size_t readers,
                  SpillMaker makeSpill, NameDecoder decode, WantedOf wantedOf);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // Reads member `ordinal` (counted as ListArchive lists them), whose
    // path is `member`: at most `want` bytes of it, into *bytes when they
    // fit kInMemory, else into a new unlinked file, *fd.  False with the
    // message for the member.  A member that cannot be read fails alone;
    // once the archive itself has failed, every later member fails with an
    // empty message.
    bool Read(size_t ordinal, const std::string &member, uint64_t want, std::string *bytes, int *fd,
              std::string *message);

private:
    // One reader of the archive: its own open archive, the members
    // ordinal % lanes == its place, read in order.
    struct Lane {
        struct archive *archive = nullptr;
        int fd = -1;      // a found archive's, which libarchive reads
        size_t turn = 0;  // the member it reads next
        // A thread is reading the lane's members: its archive and what
        // follows are that thread's alone, outside the lock.
        bool reading = false;
        size_t ahead = 0;     // its members read ahead, waiting in ahead_
        bool failed = false;  // it can read no more
        bool reopen = false;  // the last member's damage closed its archive
    };
    bool Open(Lane &lane, std::string *message);
    void Close(Lane &lane);
    // Why a member's reading failed: the member alone; its data, past which
    // the open archive cannot go; or the archive, which cannot be read on.
    enum class Failure { None, Member, Data, Archive };
    bool ReadTurn(Lane &lane, const std::string &member, uint64_t want, std::string *bytes, int *fd,
                  std::string *message, Failure *failure);
    // A member read, for the task that asks for it.
    struct Taken {
        bool ok = false;
        std::string bytes;
        int fd = -1;
        std::string message;
    };
    // Reads the lane's next member.
    Taken ReadNext(Lane &lane, const std::string &member, uint64_t want);

    ArchiveFile file_;
    uint64_t limit_;
    size_t members_;
    SpillMaker makeSpill_;
    NameDecoder decode_;
    WantedOf wantedOf_;
    std::mutex mutex_;
    std::vector<Lane> lanes_;
    // Members read ahead of their tasks' coming: the thread whose turn it
    // is reads a few small ones of its lane after its own, so that the turn
    // is not handed from thread to thread for every member.
    static constexpr size_t kReadAhead = 16;
    static constexpr size_t kReadAheadBytes = 4u << 20;
    std::unordered_map<size_t, Taken> ahead_;
    // The members waiting for their turn, each on the slot of its ordinal:
    // the turn wakes the one member it comes to, not every waiting thread,
    // which cost more than reading small members itself.
    static constexpr size_t kTurnSlots = 64;
    std::condition_variable turnCame_[kTurnSlots];
    std::atomic<uint64_t> expanded_{0};  // bytes of members read so far, by every lane
    std::atomic<bool> damageTold_{false};
};

}  // namespace pcl2txt
