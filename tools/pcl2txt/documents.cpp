// Making a run's documents from their compact entries.
#include "documents.h"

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
    entries_.push_back({found_.size(), argument});
    found_.append(relative.c_str(), relative.size() + 1);
}

std::string DocumentList::Named(const Entry &entry) const {
    std::string name = opts_.inputs[entry.argument];
    if (entry.below == kNamed) return name;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

std::string DocumentList::OutputName(size_t i) const {
    const Entry &entry = entries_[i];
    if (entry.below != kNamed) return TextName(found_.c_str() + entry.below);
    const std::string input = Named(entry);
    if (input == "-") return "stdin.txt";
    return TextName(input.substr(input.find_last_of('/') + 1));
}

Document DocumentList::At(size_t i) const {
    const Entry &entry = entries_[i];
    Document document;
    document.input = Named(entry);
    document.found = entry.below != kNamed;
    if (document.found) {
        if (document.input.back() != '/') document.input += '/';
        document.input += found_.c_str() + entry.below;
    }
    if (!opts_.outputDir.empty())
        document.output = opts_.outputDir + "/" + OutputName(i);
    else if (opts_.hasOutputFile && opts_.outputFile != "-")
        document.output = opts_.outputFile;
    return document;
}

}  // namespace pcl2txt
