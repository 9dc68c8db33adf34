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
#include "document_output.h"
#include "input.h"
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

// How much of a member its task reads: nothing of one refused for a clash,
// what recognition reads for --detect, else all of it.
uint64_t MemberWant(const Options &opts, bool clashes) {
    return clashes ? 0 : opts.mode == Mode::Detect ? VS_PCL_RECOGNITION_BYTES + 1 : UINT64_MAX;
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

// One document, into `shared` when it has no output file of its own.
// `archive` is the reader of a member's archive; `clash`, when not empty,
// the name of the document whose output this one's would be, which
// refuses it.
DocumentVerdict RunDocument(const RunShared &run, const Document &document, ByteSink &shared,
                            ArchiveReader *archive, const std::string &clash) {
    Converters &converters = run.converters;
    const Options &opts = run.opts;
    const std::string name = document.Name();
    std::unique_ptr<Input> opened;
    if (archive != nullptr) {
        // Its turn in the archive first, even when nothing can be written:
        // the members after it wait for that turn to pass.
        std::string bytes, message;
        int fd = -1;
        const uint64_t want = MemberWant(opts, !clash.empty());
        if (!archive->Read(document.ordinal, document.member, want, &bytes, &fd, &message)) {
            if (fd >= 0) ::close(fd);
            return {kExitIoError, message.empty() ? std::string() : Message(name, message)};
        }
        opened = std::make_unique<Input>(std::move(bytes), fd);
    }
    // Neither of two documents that would write one output is written:
    // which of them is the one wanted, only the person knows.
    if (!clash.empty())
        return {kExitIoError,
                Message(name, "refused: " + QuotedName(clash) + " would write the same output " +
                                  QuotedName(document.output))};
    // Nothing more can reach a failed standard output; the pool has told.
    if (document.output.empty() && run.pool.outputError() != 0) return {kExitIoError, {}};
    if (archive == nullptr) opened = std::make_unique<Input>(document);
    const Input &input = *opened;
    if (input.error() != 0) return {kExitIoError, Message(name, std::strerror(input.error()))};
    if (input.replaced())
        return {kExitIoError,
                Message(name,
                        "replaced since its folder was read (by a link or another file); "
                        "not converted")};
    const Converters::Lease converter = converters.Take();
    if (converter.get() == nullptr) return {kExitIoError, Message(name, converter.message())};
    if (document.output.empty()) {
        // A document that cannot hold its text waits for its turn, so the
        // only failed write here is standard output's, which the pool reports.
        DocumentVerdict result = ConvertJudged(converter.get(), opts, name, input, shared);
        result.writeError = 0;
        return result;
    }
    DocumentOutput file(converter.get(), document, input.source(), opts.outputDir, run.dirMode,
                        archive != nullptr, name);
    DocumentVerdict result = ConvertJudged(converter.get(), opts, name, input, file);
    if (!file.failure().empty()) return {kExitIoError, file.failure()};
    const bool keep =
        result.writeError == 0 && (result.status == kExitOk ||
                                   (opts.mode == Mode::Detect && result.status == kExitNotLetter));
    if (!keep) {
        if (result.writeError == 0) return result;  // the output is discarded
        return {kExitIoError, Message(document.output, std::string("cannot write: ") +
                                                           std::strerror(result.writeError))};
    }
    const std::string failed = file.Commit();
    if (!failed.empty()) return {kExitIoError, failed};
    return result;
}

// A reader for each archive of the run, opened at its first member's turn.
std::vector<std::unique_ptr<ArchiveReader>> ArchiveReaders(Converters &converters,
                                                           const Options &opts,
                                                           const DocumentList &documents) {
    std::vector<std::unique_ptr<ArchiveReader>> archives;
    for (const DocumentList::Archive &archive : documents.Archives())
        archives.push_back(std::make_unique<ArchiveReader>(
            opts.inputs[archive.argument], uint64_t(opts.archiveLimitMib) << 20, archive.members,
            [&](std::string *message) { return converters.TemporaryFile(message); },
            [&](const std::string &bytes) { return converters.DecodeDos(bytes); },
            [&, first = archive.first](size_t ordinal) {
                size_t other = 0;
                const size_t i = first + ordinal;
                return ArchiveReader::Wanted{documents.At(i).member,
                                             MemberWant(opts, documents.Clashes(i, &other))};
            }));
    return archives;
}

}  // namespace

int RunDocuments(Converters &converters, const Options &opts, const DocumentList &documents) {
    const mode_t mask = umask(0);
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
    Progress progress(count, toStdout);
    int status = kExitOk;
    size_t converted = 0, notLetters = 0, failed = documents.unreadable.size();
    bool stdoutReported = false;
    auto tell = [&](const std::string &text) {
        progress.Clear();
        if (WriteAll(2, text.data(), text.size()) != 0)
            status = std::max<int>(status, kExitIoError);
    };
    for (const std::string &message : documents.unreadable) tell(message);
    const std::vector<std::unique_ptr<ArchiveReader>> archives =
        ArchiveReaders(converters, opts, documents);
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
            if (document.found && result.status == kExitNotLetter) result.message.clear();
            if (result.status == kExitOk) return;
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
                if (!stdoutReported) tell(StandardOutputFailed(writeError));
                stdoutReported = true;
            }
            if (!result.message.empty()) tell(result.message);
            const bool quiet = result.status == kExitNotLetter && documents.Found(i);
            if (!quiet) status = std::max<int>(status, result.status);
            (result.status == kExitOk          ? converted
             : result.status == kExitNotLetter ? notLetters
                                               : failed)++;
            progress.Step(progress.shown() ? documents.At(i).Name() : std::string());
        });
    progress.Clear();
    if (count > 1 || documents.walked)
        tell(Summary(opts.mode, converted, notLetters, failed, documents.skipped));
    return status;
}

}  // namespace pcl2txt
