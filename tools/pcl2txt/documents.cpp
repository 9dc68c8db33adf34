// Making a run's documents from their compact entries.
#include "documents.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "archives.h"
#include "file_system.h"

namespace pcl2txt {

namespace {

// A file found at `below` under the folder named `folder`.
std::string FoundPath(std::string folder, const std::string &below) {
    // A name that already ends in a slash, such as "/", gets no second one. The folder must not be
    // empty, since back() needs a character.
    if (folder.back() != '/') folder += '/';
    return folder + below;
}

// `path` without the extension of its last part, then ".txt".
std::string TextName(std::string path) {
    const size_t base = vs_host::LastPartStart(path);
    // Only a dot after the first character of the last part starts an extension: "a/letter.pcl"
    // gives "a/letter.txt", but "a/.letter" gives "a/.letter.txt" and "a.b/letter" gives
    // "a.b/letter.txt".
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > base) path.resize(dot);
    return path + ".txt";
}

}  // namespace

void DocumentList::Add(size_t argument, const std::string &path, bool archive,
                       const FoundArchive *found) {
    const std::string &below = found != nullptr ? found->below : std::string();
    // A folder's files and each archive found in it are runs of their own.
    if (runs_.empty() || runs_.back().argument != argument || !Found(entries_.size() - 1) ||
        runs_.back().archive != archive || runs_.back().found.below != below)
        runs_.push_back({entries_.size(), argument, archive, false,
                         found != nullptr ? *found : FoundArchive{}});
    // The offset is taken before the path is appended, so it points at the path's first byte.
    entries_.push_back(found_.size() | kFoundBit);
    found_.append(path.c_str(), path.size() + 1);
}

void DocumentList::AddFound(size_t argument, const std::string &relative, uint64_t device,
                            uint64_t inode) {
    // Add must come first: At looks for the device and then the inode right behind the path's NUL.
    Add(argument, relative, false);
    found_.append(reinterpret_cast<const char *>(&device), sizeof device);
    found_.append(reinterpret_cast<const char *>(&inode), sizeof inode);
}

void DocumentList::DropFrom(size_t count) {
    while (!runs_.empty() && runs_.back().first >= count) runs_.pop_back();
    // Offsets in found_ grow with the entry index, so the first found entry from `count` on marks
    // where to cut; named inputs own no bytes there.
    for (size_t i = count; i < entries_.size(); ++i) {
        if (!Found(i)) continue;
        found_.resize(Value(i));
        break;
    }
    entries_.resize(count);
}

void DocumentList::MarkClash(size_t i, size_t other) {
    // Marked while the outputs are compared, in no order: kept sorted.
    const auto at =
        std::lower_bound(clashes_.begin(), clashes_.end(), std::make_pair(i, size_t{0}));
    // A second mark for i keeps the smaller index: (5, 3) and then (5, 1) leaves (5, 1).
    if (at != clashes_.end() && at->first == i) {
        at->second = std::min(at->second, other);
        return;
    }
    clashes_.insert(at, {i, other});
}

bool DocumentList::Clashes(size_t i, size_t *other) const {
    const auto at =
        std::lower_bound(clashes_.begin(), clashes_.end(), std::make_pair(i, size_t{0}));
    if (at == clashes_.end() || at->first != i) return false;
    *other = at->second;
    return true;
}

std::vector<DocumentList::Archive> DocumentList::Archives() const {
    std::vector<Archive> archives;
    for (size_t r = 0; r < runs_.size(); ++r) {
        if (!runs_[r].archive) continue;
        // RunOf goes by starting positions alone and would give a named input the run before it,
        // so Found is asked first to end the count there.
        size_t end = runs_[r].first;
        while (end < entries_.size() && Found(end) && RunOf(end) == runs_.begin() + r) ++end;
        const FoundArchive &found = runs_[r].found;
        archives.push_back({runs_[r].argument, runs_[r].first, end - runs_[r].first,
                            runs_[r].seekable,
                            FileOf(runs_[r].argument, found.below.empty() ? nullptr : &found)});
    }
    return archives;
}

ArchiveFile DocumentList::FileOf(size_t argument, const FoundArchive *found) const {
    ArchiveFile file;
    file.path = opts_.inputs[argument];
    if (found == nullptr) return file;
    file.folder = file.path;
    while (file.folder.size() > 1 && file.folder.back() == '/') file.folder.pop_back();
    file.below = found->below;
    file.device = found->device;
    file.inode = found->inode;
    file.path = FoundPath(file.folder, file.below);
    return file;
}

std::vector<DocumentList::Run>::const_iterator DocumentList::RunOf(size_t i) const {
    // The last run that starts at or before i: with runs starting at 0, 4 and 9, entry 6 gets the
    // one at 4. Meaningful only for a found entry.
    return std::prev(std::upper_bound(runs_.begin(), runs_.end(), i,
                                      [](size_t at, const Run &r) { return at < r.first; }));
}

std::string DocumentList::Named(size_t i) const {
    if (!Found(i)) return opts_.inputs[Value(i)];
    std::string name = opts_.inputs[RunOf(i)->argument];
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

std::string DocumentList::OutputName(size_t i) const {
    if (Found(i)) {
        const std::string below = TextName(found_.c_str() + Value(i));
        const auto run = RunOf(i);
        if (!run->archive) return below;
        // A found archive's members go where it lies in the tree.
        const std::string &found = run->found.below;
        // For an archive found at "sub/x.zip" the folder is "sub/", slash included; one at the top
        // of the tree has none.
        const size_t slash = found.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : found.substr(0, slash + 1);
        return folder + ArchiveStem(found.empty() ? opts_.inputs[run->argument] : found) + "/" +
               below;
    }
    const std::string input = Named(i);
    if (input == "-") return "stdin.txt";
    return TextName(input.substr(vs_host::LastPartStart(input)));
}

Document DocumentList::At(size_t i) const {
    Document document;
    document.input = Named(i);
    document.found = Found(i);
    if (document.found) {
        const auto run = RunOf(i);
        const char *below = found_.c_str() + Value(i);
        if (run->archive) {
            if (!run->found.below.empty())
                document.input = FoundPath(document.input, run->found.below);
            document.member = below;
            document.ordinal = i - run->first;
            size_t archive = 0;
            // Counts the archive runs ahead of this one, which makes the number an index into what
            // Archives() returns.
            for (auto r = runs_.begin(); r != run; ++r) archive += r->archive ? 1 : 0;
            document.archive = archive;
        } else {
            document.folder = document.input;
            document.below = below;
            // The identity starts just past the path's NUL. It has no particular alignment inside
            // the string, hence the memcpy calls.
            const char *identity = below + std::strlen(below) + 1;
            std::memcpy(&document.device, identity, sizeof document.device);
            std::memcpy(&document.inode, identity + sizeof document.device, sizeof document.inode);
            document.input = FoundPath(document.input, below);
        }
    }
    if (!opts_.outputDir.empty()) {
        document.output = opts_.outputDir + "/" + OutputName(i);
        // absent_ gets its size only when an output is marked, so an index beyond its end means
        // unmarked.
        document.outputAbsent = allAbsent_ || (i < absent_.size() && absent_[i]);
    } else if (!opts_.WritesToStandardOutput()) {
        document.output = opts_.outputFile;
        // The documents share this one file here, so the per-document marks are not consulted.
        document.outputAbsent = allAbsent_;
    }
    document.outputKept = i < kept_.size() && kept_[i];
    return document;
}

}  // namespace pcl2txt
