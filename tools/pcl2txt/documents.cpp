// Making a run's documents from their compact entries.
#include "documents.h"

#include <algorithm>
#include <iterator>

namespace pcl2txt {

namespace {

// `path` without the extension of its last part, then ".txt".
std::string TextName(std::string path) {
    const size_t slash = path.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > base) path.resize(dot);
    return path + ".txt";
}

}  // namespace

void DocumentList::AddFound(size_t argument, const std::string &relative) {
    if (runs_.empty() || runs_.back().argument != argument || !Found(entries_.size() - 1))
        runs_.push_back({entries_.size(), argument});
    entries_.push_back(found_.size() | kFoundBit);
    found_.append(relative.c_str(), relative.size() + 1);
}

std::string DocumentList::Named(size_t i) const {
    if (!Found(i)) return opts_.inputs[entries_[i]];
    const auto run = std::upper_bound(runs_.begin(), runs_.end(), i,
                                      [](size_t at, const Run &r) { return at < r.first; });
    std::string name = opts_.inputs[std::prev(run)->argument];
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

std::string DocumentList::OutputName(size_t i) const {
    if (Found(i)) return TextName(found_.c_str() + (entries_[i] & ~kFoundBit));
    const std::string input = Named(i);
    if (input == "-") return "stdin.txt";
    return TextName(input.substr(input.find_last_of('/') + 1));
}

Document DocumentList::At(size_t i) const {
    Document document;
    document.input = Named(i);
    document.found = Found(i);
    if (document.found) {
        if (document.input.back() != '/') document.input += '/';
        document.input += found_.c_str() + (entries_[i] & ~kFoundBit);
    }
    if (!opts_.outputDir.empty()) {
        document.output = opts_.outputDir + "/" + OutputName(i);
        document.outputAbsent = allAbsent_ || (i < absent_.size() && absent_[i]);
    } else if (opts_.hasOutputFile && opts_.outputFile != "-")
        document.output = opts_.outputFile;
    return document;
}

}  // namespace pcl2txt
