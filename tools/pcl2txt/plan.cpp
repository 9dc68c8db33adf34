// Planning a run.  Every check is made once for the whole run and costs
// a few bytes an input: the inputs' identities in one sorted list, the
// outputs' names as hashes, standard output's identity taken once.
#include "plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "archives.h"
#include "file_system.h"
#include "folder_walk.h"
#include "quote.h"

namespace pcl2txt {

namespace {

using vs_host::FileKind;
using vs_host::FileStatus;
using vs_host::StatusOf;
using Identity = std::pair<uint64_t, uint64_t>;

Identity IdentityOf(const FileStatus &st) { return {st.device, st.inode}; }

// The files the run reads: their inodes, sorted, for each device (one is
// the rule), 8 bytes an input.
class InputFiles {
public:
    void Add(uint64_t device, uint64_t inode) {
        for (auto &[dev, inodes] : devices_) {
            if (dev != device) continue;
            inodes.push_back(inode);
            return;
        }
        devices_.push_back({device, {inode}});
    }
    void Sort() {
        for (auto &device : devices_) std::sort(device.second.begin(), device.second.end());
    }
    bool Has(const FileStatus &st) const {
        for (const auto &[dev, inodes] : devices_)
            if (dev == st.device) return std::binary_search(inodes.begin(), inodes.end(), st.inode);
        return false;
    }

private:
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> devices_;
};

// Documents that would write one output under -d, found by the hashes of
// their output names, then confirmed by the names: each is marked with the
// first other, in input order, that clashes with it.
void MarkSharedOutputs(DocumentList *documents) {
    auto hash = [&](size_t i) { return std::hash<std::string>()(documents->OutputName(i)); };
    std::vector<std::pair<uint64_t, size_t>> sorted(documents->size());
    for (size_t i = 0; i < documents->size(); ++i) sorted[i] = {hash(i), i};
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size();) {
        size_t end = k + 1;
        while (end < sorted.size() && sorted[end].first == sorted[k].first) ++end;
        for (size_t a = k; end - k > 1 && a < end; ++a) {
            const std::string name = documents->OutputName(sorted[a].second);
            for (size_t b = k; b < end; ++b) {
                if (a == b || documents->OutputName(sorted[b].second) != name) continue;
                documents->MarkClash(sorted[a].second, sorted[b].second);
                break;
            }
        }
        k = end;
    }
}

// The first input that is the file `out`, by name.
std::string InputNamed(const DocumentList &documents, const Identity &out) {
    for (size_t i = 0; i < documents.size(); ++i) {
        const std::string input = documents.At(i).input;
        FileStatus st;
        if (input != "-" && StatusOf(input, &st) && IdentityOf(st) == out)
            return "input " + QuotedName(input);
    }
    return "standard input";
}

// The members of the archive named by `argument`, or found in that folder
// (`found`), or its failure.
void ListMembers(const Options &opts, size_t argument, const FoundArchive *found,
                 const NameDecoder &decode, DocumentList *documents) {
    const ArchiveFile file = documents->FileOf(argument, found);
    const std::string &archive = file.path;
    documents->walked = true;
    const size_t before = documents->size();
    const size_t problems = documents->unreadable.size();
    std::string error;
    size_t skipped = 0;
    bool partial = false, seekable = false;
    const bool listed = ListArchive(
        file, uint64_t(opts.archiveLimitMib) << 20, decode,
        [&](const std::string &member) { documents->AddMember(argument, member, found); },
        [&](const std::string &member, const char *reason) {
            documents->unreadable.push_back("pcl2txt: " + QuotedName(archive + ":" + member) +
                                            ": refused: " + reason + "\n");
        },
        &skipped, &error, &partial, &seekable);
    documents->skipped += skipped;
    if (listed && seekable && documents->size() > before) documents->MarkLastArchiveSeekable();
    if (listed) return;
    // An archive damaged past its first members converts those; one
    // refused as a whole converts nothing.
    if (!partial) {
        documents->DropFrom(before);
        documents->unreadable.resize(problems);
    }
    documents->unreadable.push_back("pcl2txt: " + QuotedName(archive) + ": " + error + "\n");
}

// The command line's own contradictions, before any file is looked at.
bool CommandLineWorks(const Options &opts, std::string *error) {
    if (opts.hasOutputFile && !opts.outputDir.empty()) {
        *error = "-o and -d cannot be used together";
        return false;
    }
    if (std::count_if(opts.inputs.begin(), opts.inputs.end(),
                      [](const char *input) { return std::strcmp(input, "-") == 0; }) > 1) {
        *error = "standard input can be read only once";
        return false;
    }
    if (opts.skipExisting && opts.WritesToStandardOutput()) {
        *error = "--skip-existing needs -d or -o FILE";
        return false;
    }
    if (opts.manifest == "-" && opts.WritesToStandardOutput()) {
        *error = "--manifest - needs the text elsewhere (-d or -o FILE)";
        return false;
    }
    return true;
}

// What the run reads: the files it opens, and standard input.
struct ReadFiles {
    InputFiles files;
    bool standardInput = false;
    FileStatus standardInputStat;

    bool Has(const FileStatus &out) const {
        return files.Has(out) ||
               (standardInput && IdentityOf(standardInputStat) == IdentityOf(out));
    }
};

// Whether any output could be a file the run reads, so that the inputs'
// identities are wanted: not when every output goes into a -d folder that
// is not there yet, where nothing stands that an input could be.
bool OutputsMayBeInputs(const Options &opts, bool outDirExists) {
    return opts.outputDir.empty() || outDirExists || !opts.manifest.empty();
}

// The documents of the inputs: folders walked with -r (but the -d folder
// `outDir`, when there), archives listed, every file read noted when
// `identities` asks for them.  A named file is looked at only for what
// needs its kind or identity: a stat of each of many small letters was a
// tenth of their system calls.
void GatherDocuments(const Options &opts, const NameDecoder &decode, const FileStatus *outDir,
                     bool identities, DocumentList *documents, ReadFiles *read) {
    const size_t named = opts.inputs.size();
    documents->Reserve(named);
    for (size_t argument = 0; argument < named; ++argument) {
        const std::string input = opts.inputs[argument];
        FileStatus st;
        if (input == "-") {
            read->standardInput = vs_host::StatusOfFd(0, &read->standardInputStat);
        } else if ((identities || opts.recursive || !ArchiveStem(input).empty()) &&
                   StatusOf(input, &st)) {
            if (opts.recursive && st.kind == FileKind::Folder) {
                documents->walked = true;
                FolderVisitor visitor;
                visitor.file = [&](const std::string &relative, uint64_t device, uint64_t inode) {
                    read->files.Add(device, inode);
                    if (opts.archivesInTrees && !ArchiveStem(relative).empty()) {
                        const FoundArchive found{relative, device, inode};
                        ListMembers(opts, argument, &found, decode, documents);
                        return;
                    }
                    documents->AddFound(argument, relative, device, inode);
                };
                visitor.unreadable = [&](const std::string &path, int cause) {
                    documents->unreadable.push_back("pcl2txt: " + QuotedName(path) + ": " +
                                                    std::strerror(cause) + "\n");
                };
                visitor.skipFolder = [&](const FileStatus &folder) {
                    return outDir != nullptr && IdentityOf(folder) == IdentityOf(*outDir);
                };
                documents->skipped += WalkFolder(input, visitor);
                continue;
            }
            read->files.Add(st.device, st.inode);
            if (st.kind == FileKind::Regular && !ArchiveStem(input).empty()) {
                ListMembers(opts, argument, nullptr, decode, documents);
                continue;
            }
        }
        documents->AddNamed(argument);
    }
    read->files.Sort();
}

// No output may be an input, whatever its kind, as cp refuses: writing a
// regular file would destroy the input, and a device or FIFO named as both
// is a mistake (a FIFO would be read for its own text).  Standard input
// and output on one terminal, socket or null device are how the tool is
// run, not a mistake.  Outputs not there now are marked, to be made new.
bool OutputsAreNotInputs(const Options &opts, const ReadFiles &read, bool outDirExists,
                         DocumentList *documents, std::string *error) {
    auto refuse = [&](const std::string &output, const FileStatus &out) {
        *error = output + " is the same file as " + InputNamed(*documents, IdentityOf(out)) +
                 "; nothing written";
        return false;
    };
    // Standard output, when the text or the manifest goes there.
    FileStatus st;
    if ((opts.WritesToStandardOutput() || opts.manifest == "-") && vs_host::StatusOfFd(1, &st) &&
        (read.files.Has(st) || st.kind == FileKind::Regular) && read.Has(st))
        return refuse("standard output", st);
    if (!opts.manifest.empty() && opts.manifest != "-" && StatusOf(opts.manifest, &st) &&
        read.Has(st))
        return refuse("manifest " + QuotedName(opts.manifest), st);
    if (opts.WritesToStandardOutput()) return true;
    // With --skip-existing a regular file there is kept; a device or a
    // FIFO is written as ever.
    auto keep = [&](size_t i, const FileStatus &out) {
        if (opts.skipExisting && out.kind == FileKind::Regular) documents->MarkOutputKept(i);
    };
    if (opts.hasOutputFile) {
        FileStatus out;
        if (!StatusOf(opts.outputFile, &out)) {
            if (errno == ENOENT && opts.skipExisting) documents->MarkOutputsAbsent();
            return true;
        }
        if (read.Has(out)) return refuse("output " + QuotedName(opts.outputFile), out);
        for (size_t i = 0; i < documents->size(); ++i) keep(i, out);
        return true;
    }
    // What is not there now is made new, with no look before (VS_PCL_OUTPUT_NEW).
    if (!outDirExists) {
        documents->MarkOutputsAbsent();
        return true;
    }
    for (size_t i = 0; i < documents->size(); ++i) {
        const std::string output = documents->At(i).output;
        FileStatus out;
        if (!StatusOf(output, &out)) {
            if (errno == ENOENT) documents->MarkOutputAbsent(i);
            continue;
        }
        if (read.Has(out)) return refuse("output " + QuotedName(output), out);
        keep(i, out);
    }
    return true;
}

// A path with its "." parts and repeated slashes gone: two names of one
// file that differ only so compare equal.
std::string Tidied(const std::string &path) {
    std::string tidied;
    for (size_t begin = 0; begin <= path.size();) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(begin, end - begin);
        if (!part.empty() && part != ".") tidied += (tidied.empty() ? "" : "/") + part;
        begin = end + 1;
    }
    return path[0] == '/' ? "/" + tidied : tidied;
}

// The manifest is none of the outputs: the one written last would replace
// the other.  By name, and by identity where both stand already.
bool ManifestIsNoOutput(const Options &opts, const DocumentList &documents, std::string *error) {
    if (opts.manifest.empty() || opts.manifest == "-" || opts.WritesToStandardOutput()) return true;
    const std::string manifest = Tidied(opts.manifest);
    FileStatus ours;
    const bool stands = StatusOf(opts.manifest, &ours);
    for (size_t i = 0; i < documents.size(); ++i) {
        const Document document = documents.At(i);
        FileStatus out;
        if (Tidied(document.output) != manifest &&
            !(stands && StatusOf(document.output, &out) && IdentityOf(out) == IdentityOf(ours)))
            continue;
        *error = "manifest " + QuotedName(opts.manifest) + " is the output of " +
                 QuotedName(document.Name()) + "; nothing written";
        return false;
    }
    return true;
}

}  // namespace

bool PlanDocuments(const Options &opts, const NameDecoder &decode, DocumentList *documents,
                   std::string *error) {
    if (!CommandLineWorks(opts, error)) return false;
    // The -d folder, when it is there already, is not read as input.
    FileStatus outDir;
    const bool outDirExists = !opts.outputDir.empty() && StatusOf(opts.outputDir, &outDir);
    ReadFiles read;
    GatherDocuments(opts, decode, outDirExists ? &outDir : nullptr,
                    OutputsMayBeInputs(opts, outDirExists), documents, &read);
    // An archive that yields no member to -o (all refused, or none in it)
    // is that archive's failure, told as such, not a misuse of -o.
    if (opts.hasOutputFile && documents->size() == 0 && documents->walked) {
        if (documents->unreadable.empty())
            documents->unreadable.push_back("pcl2txt: " + QuotedName(opts.inputs[0]) +
                                            ": nothing in it to convert\n");
        return true;
    }
    if (opts.hasOutputFile && documents->size() != 1) {
        *error = "-o takes a single input; use -d for several";
        return false;
    }
    if (!opts.outputDir.empty()) MarkSharedOutputs(documents);
    return ManifestIsNoOutput(opts, *documents, error) &&
           OutputsAreNotInputs(opts, read, outDirExists, documents, error);
}

}  // namespace pcl2txt
