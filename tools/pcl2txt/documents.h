// The documents of one run: each named input, with -r each regular file
// found under a named folder, and each member of a named archive, with
// the output it writes.  Held
// compactly, so that memory grows by a few bytes a document beyond the
// names themselves: named inputs stay in the argument list, found files
// are their paths below their folder, end to end, and a Document is made
// when a task asks for one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archives.h"
#include "options.h"

namespace pcl2txt {

// An archive that -r found: its path below the folder, and its identity.
struct FoundArchive {
    std::string below;
    uint64_t device = 0;
    uint64_t inode = 0;
};

struct Document {
    std::string input;  // "-" is standard input; for a member, the archive
    // A file found by -r: the folder named and its path below it, and its
    // identity as the walk saw it, which the file opened must still have.
    std::string folder;
    std::string below;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string member;         // the member's path in the archive, or empty
    size_t ordinal = 0;         // the member's place among its archive's members
    size_t archive = 0;         // which of the run's archives
    std::string output;         // empty: the shared standard output
    bool found = false;         // found in a folder by -r, not named
    bool outputAbsent = false;  // nothing stood at the output when the run was planned
    bool outputKept = false;    // a file stood there, which --skip-existing keeps

    // The name messages give: the input, or ARCHIVE:MEMBER.
    std::string Name() const { return member.empty() ? input : input + ":" + member; }
};

class DocumentList {
public:
    explicit DocumentList(const Options &opts) : opts_(opts) {}

    size_t size() const { return entries_.size(); }
    Document At(size_t i) const;
    bool Found(size_t i) const { return (entries_[i] & kFoundBit) != 0; }
    // The output name of document i, relative to the -d folder.
    std::string OutputName(size_t i) const;

    // Room for `count` entries, to be added.
    void Reserve(size_t count) { entries_.reserve(count); }
    // A named input (an index into the options' inputs).
    void AddNamed(size_t argument) { entries_.push_back(argument); }
    // A file found under the named folder `argument`, at `relative` below
    // it, with its identity.
    void AddFound(size_t argument, const std::string &relative, uint64_t device, uint64_t inode);
    // A member of the named archive `argument`, at `path` in it; or, with
    // `found`, of the archive -r found in that folder.
    void AddMember(size_t argument, const std::string &path, const FoundArchive *found = nullptr) {
        Add(argument, path, true, found);
    }
    // Drops the entries from `count` on (an archive that failed to list).
    void DropFrom(size_t count);

    // The archive last listed can be read by several readers at once
    // (ListArchive's `seekable`).
    void MarkLastArchiveSeekable() { runs_.back().seekable = true; }

    // The archives, each its members in a row: the named input's index,
    // its first entry and how many there are, and whether it can be read by
    // several readers at once.
    struct Archive {
        size_t argument, first, members;
        bool seekable;
        ArchiveFile file;
    };
    std::vector<Archive> Archives() const;
    // Where the archive named `argument` is, or, with `found`, the one -r
    // found in that folder.
    ArchiveFile FileOf(size_t argument, const FoundArchive *found) const;

    // What stood at the -d outputs when the run was planned: nothing at
    // any (the folder was not there), or nothing at those marked.
    void MarkOutputsAbsent() { allAbsent_ = true; }
    void MarkOutputAbsent(size_t i) {
        absent_.resize(entries_.size());
        absent_[i] = true;
    }
    void MarkOutputKept(size_t i) {
        kept_.resize(entries_.size());
        kept_[i] = true;
    }

    // Documents i and `other` would write one output: i is refused, naming
    // `other`, the first of those that clash with it in input order.
    void MarkClash(size_t i, size_t other);
    // Whether document i is refused so, and the document it clashes with.
    bool Clashes(size_t i, size_t *other) const;

    // What the folders held that is not converted: symlinks, FIFOs,
    // devices and sockets.
    size_t skipped = 0;
    // Messages, in order, about what could not be read while the folders
    // were walked or the archives listed, and members refused: each counts
    // as a failed input.
    std::vector<std::string> unreadable;
    // Whether any folder was walked or archive listed: the summary is then
    // always given.
    bool walked = false;

private:
    // An entry is a named input's index in the options' inputs or, with
    // this bit, where a found file's path below its folder starts in
    // found_, after it its NUL and, for a file of a folder, its device and
    // inode; the folder is that of its run.
    static constexpr uint64_t kFoundBit = uint64_t{1} << 63;
    struct Run {
        size_t first;     // the first entry found in the folder or archive
        size_t argument;  // its index in the options' inputs
        bool archive;
        bool seekable;       // an archive whose members are passed by seeking
        FoundArchive found;  // an archive -r found (its `below` not empty)
    };
    void Add(size_t argument, const std::string &path, bool archive,
             const FoundArchive *found = nullptr);
    // The run of found entry i.
    std::vector<Run>::const_iterator RunOf(size_t i) const;
    // Entry i without its bit: an index or an offset, which fits size_t
    // since it was one when added.
    size_t Value(size_t i) const { return static_cast<size_t>(entries_[i] & ~kFoundBit); }
    // The named input or folder of entry i, a folder's trailing slashes gone.
    std::string Named(size_t i) const;

    const Options &opts_;
    std::vector<uint64_t> entries_;
    std::vector<Run> runs_;  // one for each walk of a folder, in order
    std::string found_;      // paths below their folders, each ended by NUL
    bool allAbsent_ = false;
    std::vector<bool> absent_;
    std::vector<bool> kept_;
    std::vector<std::pair<size_t, size_t>> clashes_;  // (i, other), sorted by i
};

}  // namespace pcl2txt
