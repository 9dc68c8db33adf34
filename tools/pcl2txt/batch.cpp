// Running the documents of one run through the task pool.
#include "batch.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "archives.h"
#include "digest.h"
#include "document_output.h"
#include "full_io.h"
#include "input.h"
#include "manifest.h"
#include "progress.h"
#include "quote.h"
#include "standard_output.h"
#include "task_pool.h"
#include "usable_cpus.h"
#include "verdict.h"

namespace pcl2txt {

using vs_host::FdSink;
using vs_host::WriteAll;

namespace {

// How much of a member its task reads: nothing of one refused for a clash
// or whose output is kept, what recognition reads for --detect, else all.
uint64_t MemberWant(const Options &opts, bool passed) {
    return passed ? 0 : opts.mode == Mode::Detect ? VS_PCL_RECOGNITION_BYTES + 1 : UINT64_MAX;
}

// The input's size and SHA-256, for the manifest, into `result`.
void Digest(const Input &input, DocumentVerdict *result) {
    Sha256 sha;
    uint64_t size = 0;
    int error = 0;
    result->read = input.ReadAgain(
        [&](const char *data, size_t n) {
            sha.Update(data, n);
            size += n;
        },
        &error);
    if (!result->read) return;
    result->bytesIn = size;
    result->sha256 = sha.Hex();
}

// The line -v gives a document done: where its text went, or that its
// output was there already.
std::string Done(const Document &document, bool kept) {
    const std::string output =
        document.output.empty() ? std::string("standard output") : QuotedName(document.output);
    return "pcl2txt: " + QuotedName(document.Name()) +
           (kept ? ": kept " + output : " -> " + output) + "\n";
}

// A message's reason alone: without "pcl2txt: NAME: " and its line feed.
std::string ReasonOf(const std::string &message, const std::string &name) {
    std::string reason = message;
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    for (const std::string &prefix : {std::string("pcl2txt: "), QuotedName(name) + ": "})
        if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
    return reason;
}

ManifestEntry EntryOf(const Options &opts, const Document &document,
                      const DocumentVerdict &result) {
    ManifestEntry entry;
    entry.input = document.input;
    entry.member = document.member;
    const bool written = result.kept || (result.status == kExitOk && opts.mode != Mode::Detect);
    if (written) entry.output = document.output.empty() ? "-" : document.output;
    entry.verdict = result.kept                ? "skipped"
                    : result.status == kExitOk ? "letter"
                    : result.status == kExitNotLetter
                        ? (result.looseHeader ? "loose-header" : "not-letter")
                        : "failed";
    entry.reason = result.kept ? "its output exists" : result.reason;
    entry.read = result.read;
    entry.bytesIn = result.bytesIn;
    entry.bytesOut = result.bytesOut;
    entry.sha256 = result.sha256;
    return entry;
}

// What every document of the run shares: the converters, the options,
// the mode of a new -d folder, the pool (which knows whether standard
// output has failed).
struct RunShared {
    Converters &converters;
    const Options &opts;
    mode_t dirMode;
    const TaskPool &pool;
};

// The opened input converted into its output; `member` an archive's.
DocumentVerdict ConvertInput(const RunShared &run, const Document &document, ByteSink &shared,
                             const Input &input, bool member) {
    const Options &opts = run.opts;
    const std::string name = document.Name();
    const Converters::Lease converter = run.converters.Take();
    if (converter.get() == nullptr) return Failed(Message(name, converter.message()));
    if (document.output.empty()) {
        // A document that cannot hold its text waits for its turn, so the
        // only failed write here is standard output's, which the pool reports.
        DocumentVerdict result = ConvertJudged(converter.get(), opts, name, input, shared);
        result.writeError = 0;
        return result;
    }
    DocumentOutput file(converter.get(), document, input.source(), opts.outputDir, run.dirMode,
                        member, name);
    DocumentVerdict result = ConvertJudged(converter.get(), opts, name, input, file);
    if (!file.failure().empty()) return Failed(file.failure());
    const bool keep =
        result.writeError == 0 && (result.status == kExitOk ||
                                   (opts.mode == Mode::Detect && result.status == kExitNotLetter));
    if (!keep) {
        if (result.writeError == 0) return result;  // the output is discarded
        return Failed(Message(document.output,
                              std::string("cannot write: ") + std::strerror(result.writeError)));
    }
    const std::string failed = file.Commit();
    if (!failed.empty()) return Failed(failed);
    return result;
}

// One document, into `shared` when it has no output file of its own.
// `archive` is the reader of a member's archive; `clash`, when not empty,
// the name of the document whose output this one's would be, which
// refuses it.
DocumentVerdict RunDocument(const RunShared &run, const Document &document, ByteSink &shared,
                            ArchiveReader *archive, const std::string &clash) {
    const Options &opts = run.opts;
    const std::string name = document.Name();
    std::unique_ptr<Input> opened;
    if (archive != nullptr) {
        // Its turn in the archive first, even when nothing can be written:
        // the members after it wait for that turn to pass.
        std::string bytes, message;
        int fd = -1;
        const uint64_t want = MemberWant(opts, !clash.empty() || document.outputKept);
        if (!archive->Read(document.ordinal, document.member, want, &bytes, &fd, &message)) {
            if (fd >= 0) ::close(fd);
            return Failed(message.empty() ? std::string() : Message(name, message));
        }
        opened = std::make_unique<Input>(std::move(bytes), fd);
    }
    // Neither of two documents that would write one output is written:
    // which of them is the one wanted, only the person knows.
    if (!clash.empty())
        return Failed(Message(name, "refused: " + QuotedName(clash) +
                                        " would write the same output " +
                                        QuotedName(document.output)));
    if (document.outputKept) {
        DocumentVerdict kept;
        kept.kept = true;
        return kept;
    }
    // Nothing more can reach a failed standard output; the pool has told.
    if (document.output.empty() && run.pool.outputError() != 0) return Failed(std::string());
    if (archive == nullptr) opened = std::make_unique<Input>(document);
    const Input &input = *opened;
    if (input.error() != 0) return OpenFailed(opts, name, input.error());
    if (input.replaced())
        return Failed(Message(name,
                              "replaced since its folder was read (by a link or another file); "
                              "not converted"));
    DocumentVerdict digest;
    if (!opts.manifest.empty()) Digest(input, &digest);  // before the library moves it
    DocumentVerdict result = ConvertInput(run, document, shared, input, archive != nullptr);
    result.read = digest.read;
    result.bytesIn = digest.bytesIn;
    result.sha256 = std::move(digest.sha256);
    return result;
}

// A reader for each archive of the run, opened at its first member's
// turn; one that seeks past members has a reader for every eight threads.
// On a ZIP of 20,000 small letters one reader kept 15 threads waiting a
// fifth of the run; four got in each other's way.
std::vector<std::unique_ptr<ArchiveReader>> ArchiveReaders(Converters &converters,
                                                           const Options &opts,
                                                           const DocumentList &documents,
                                                           unsigned threads) {
    constexpr unsigned kThreadsPerReader = 8;
    const size_t readers = (threads + kThreadsPerReader - 1) / kThreadsPerReader;
    std::vector<std::unique_ptr<ArchiveReader>> archives;
    for (const DocumentList::Archive &archive : documents.Archives())
        archives.push_back(std::make_unique<ArchiveReader>(
            archive.file, uint64_t(opts.archiveLimitMib) << 20, archive.members,
            archive.seekable ? readers : 1,
            [&](std::string *message) { return converters.TemporaryFile(message); },
            [&](const std::string &bytes) { return converters.DecodeDos(bytes); },
            [&, first = archive.first](size_t ordinal) {
                size_t other = 0;
                const size_t i = first + ordinal;
                const Document member = documents.At(i);
                return ArchiveReader::Wanted{
                    member.member,
                    MemberWant(opts, documents.Clashes(i, &other) || member.outputKept)};
            }));
    return archives;
}

int RunAll(Converters &converters, const Options &opts, const DocumentList &documents,
           Manifest *manifest) {
    const mode_t mask = static_cast<mode_t>(umask(0));  // an int on Windows
    umask(mask);
    const size_t count = documents.size();
    const bool toStdout = opts.WritesToStandardOutput();
    const unsigned cpus = vs_host::UsableCpus();
    const unsigned threads = opts.jobs != 0 ? opts.jobs : cpus;
    // A single document has the threads to itself for its pieces, up to one
    // a CPU: more would only hold more text in memory.
    converters.SetJobs(count == 1 ? std::min(threads, cpus) : 1);
    // To standard output, documents wait for their turn holding a little
    // text each, the rest spilled to a temporary file: enough of them that
    // the threads stay busy while one takes long, few enough that the held
    // text and the open spill files stay few.  To files, only results
    // wait, a few dozen bytes each: a thousand a job keep the threads busy
    // past a document that takes a thousand times as long as the others,
    // and memory bounded whatever the number of documents.
    constexpr size_t kWaitingPerJob = 16, kMaxWaiting = 512, kHeldPerDocument = 16 * 1024;
    constexpr size_t kResultsPerJob = 1024;
    const size_t waiting =
        toStdout ? std::min(kWaitingPerJob * threads, kMaxWaiting) : kResultsPerJob * threads;
    FdSink standardOutput(1);
    TaskPool pool(
        threads, toStdout ? &standardOutput : nullptr, waiting,
        [&] {
            std::string ignored;  // a task that cannot spill waits for its turn
            return converters.TemporaryFile(&ignored);
        },
        kHeldPerDocument);
    // Only the results with something to say wait for their turn; the
    // others are counted when their turn comes.
    std::mutex resultsMutex;
    std::unordered_map<size_t, DocumentVerdict> results;
    Progress progress(opts.quiet ? 0 : count, toStdout);  // too few to be shown
    int status = kExitOk;
    size_t converted = 0, notLetters = 0, kept = 0, failed = documents.unreadable.size();
    bool stdoutReported = false;
    auto tell = [&](const std::string &text) {
        progress.Clear();
        if (WriteAll(2, text.data(), text.size()) != 0)
            status = std::max<int>(status, kExitIoError);
    };
    for (const std::string &message : documents.unreadable) tell(message);
    const std::vector<std::unique_ptr<ArchiveReader>> archives =
        ArchiveReaders(converters, opts, documents, threads);
    if (!documents.unreadable.empty()) status = kExitIoError;
    const RunShared shared{converters, opts, static_cast<mode_t>(0777 & ~mask), pool};
    pool.Run(
        count,
        [&](size_t i, ByteSink &sink) {
            const Document document = documents.At(i);
            size_t other = 0;
            const std::string clash =
                documents.Clashes(i, &other) ? documents.At(other).Name() : std::string();
            DocumentVerdict result = RunDocument(
                shared, document, sink,
                document.member.empty() ? nullptr : archives[document.archive].get(), clash);
            // A file found in a folder that is not a letter is counted, not
            // named: folders hold other files.
            if (manifest != nullptr) result.reason = ReasonOf(result.message, document.Name());
            if (document.found && result.status == kExitNotLetter && !opts.verbose)
                result.message.clear();
            if (result.status == kExitOk && !result.kept && manifest == nullptr) return;
            std::lock_guard<std::mutex> lock(resultsMutex);
            results.emplace(i, std::move(result));
        },
        [&](size_t i, int writeError) {
            DocumentVerdict result;
            {
                std::lock_guard<std::mutex> lock(resultsMutex);
                const auto at = results.find(i);
                if (at != results.end()) {
                    result = std::move(at->second);
                    results.erase(at);
                }
            }
            if (writeError != 0) {
                result.status = kExitIoError;
                result.reason =
                    std::string("standard output: cannot write: ") + std::strerror(writeError);
                if (!stdoutReported) tell(StandardOutputFailed(writeError));
                stdoutReported = true;
            }
            if (!result.message.empty()) tell(result.message);
            // --detect's lines name every document already.
            if (opts.verbose && opts.mode != Mode::Detect && result.status == kExitOk)
                tell(Done(documents.At(i), result.kept));
            const bool quiet = result.status == kExitNotLetter && documents.Found(i);
            if (!quiet) status = std::max<int>(status, result.status);
            (result.kept                       ? kept
             : result.status == kExitOk        ? converted
             : result.status == kExitNotLetter ? notLetters
                                               : failed)++;
            if (manifest != nullptr) manifest->Add(EntryOf(opts, documents.At(i), result));
            progress.Step(progress.shown() ? documents.At(i).Name() : std::string());
        });
    progress.Clear();
    if ((count > 1 || documents.walked) && !opts.quiet)
        tell(Summary(opts.mode, converted, notLetters, failed, opts.skipExisting, kept,
                     documents.skipped));
    return status;
}

}  // namespace

int RunDocuments(Converters &converters, const Options &opts, const DocumentList &documents) {
    if (opts.manifest.empty()) return RunAll(converters, opts, documents, nullptr);
    // The manifest's file is made and put in place by a converter of its
    // own, before anything is converted, so that a manifest that cannot
    // be kept stops the run before it starts.
    const Converters::Lease converter = converters.Take();
    std::string error = converter.get() == nullptr ? converter.message() : Sha256::Unavailable();
    Manifest manifest;
    if (error.empty() && !manifest.Open(opts.manifest, converter.get(), &error))
        error = QuotedName(opts.manifest) + ": " + error;
    if (!error.empty()) {
        const std::string message = "pcl2txt: " + error + "\n";
        WriteAll(2, message.data(), message.size());
        return kExitIoError;
    }
    int status = RunAll(converters, opts, documents, &manifest);
    const std::string failed = manifest.Finish();
    if (!failed.empty()) {
        const std::string message = "pcl2txt: " + failed + "\n";
        WriteAll(2, message.data(), message.size());
        status = std::max<int>(status, kExitIoError);
    }
    return status;
}

}  // namespace pcl2txt
