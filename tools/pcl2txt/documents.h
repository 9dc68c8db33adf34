// The documents of one run: each named input, and with -r each regular
// file found under a named folder, with the output it writes.  Held
// compactly, so that memory grows by a few bytes a document beyond the
// names themselves: named inputs stay in the argument list, found files
// are their paths below their folder, end to end, and a Document is made
// when a task asks for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace pcl2txt {

struct Document {
    std::string input;   // "-" is standard input
    std::string output;  // empty: the shared standard output
    bool found = false;  // found in a folder by -r, not named
};

class DocumentList {
public:
    explicit DocumentList(const Options &opts) : opts_(opts) {}

    size_t size() const { return entries_.size(); }
    Document At(size_t i) const;
    bool Found(size_t i) const { return entries_[i].below != kNamed; }
    // The output name of document i, relative to the -d folder.
    std::string OutputName(size_t i) const;

    // A named input (an index into the options' inputs).
    void AddNamed(size_t argument) { entries_.push_back({kNamed, argument}); }
    // A file found under the named folder `argument`, at `relative` below it.
    void AddFound(size_t argument, const std::string &relative);

    // What the folders held that is not converted: symlinks, FIFOs,
    // devices and sockets.
    size_t skipped = 0;
    // Messages, in order, about what could not be read while the folders
    // were walked: each counts as a failed input.
    std::vector<std::string> unreadable;
    // Whether any folder was walked: the summary is then always given.
    bool walked = false;

private:
    static constexpr uint64_t kNamed = UINT64_MAX;
    struct Entry {
        uint64_t below;     // where the path below the folder starts in found_, or kNamed
        uint64_t argument;  // the named input or folder
    };
    // The named input or folder, its trailing slashes gone.
    std::string Named(const Entry &entry) const;

    const Options &opts_;
    std::vector<Entry> entries_;
    std::string found_;  // paths below their folders, each ended by NUL
};

}  // namespace pcl2txt
