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
#include "convert_with.h"
#include "input.h"
#include "output_file.h"
#include "pieces.h"
#include "progress.h"
#include "quote.h"
#include "task_pool.h"
#include "usable_cpus.h"

namespace pcl2txt {

using vs_host::FdSink;
using vs_host::WriteAll;

namespace {

struct InputResult {
    ExitStatus status = kExitOk;
    std::string message;  // for standard error, already prefixed
    int writeError = 0;   // errno of a failed write of the output
};

// A message about the file `name`, quoted so that it cannot forge a line.
std::string Message(const std::string &name, const std::string &cause) {
    return "pcl2txt: " + QuotedName(name) + ": " + cause + "\n";
}

// Creates `dir` and any missing parents, as mkdir -p does; 0 or the errno.
// Every document of a batch asks, several at once: one that finds the
// folder there asks no more, and one that loses a race to create a part
// takes EEXIST as the other's success.
int MakeDirectories(const std::string &dir, mode_t mode) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    for (size_t end = 0; end != std::string::npos;) {
        end = dir.find('/', end + 1);
        const std::string part = dir.substr(0, end);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return errno;
    }
    if (stat(dir.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// "1 letter", "0 letters", "2 letters".
std::string Counted(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A large letter file whose text `threads` threads can share in pieces.
bool Splittable(const Options &opts, const Input &input, unsigned threads) {
    struct stat st;
    return opts.mode == Mode::Text && threads > 1 && fstat(input.fd(), &st) == 0 &&
           S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) >= input.start() + kSplitMinBytes;
}

// One document from its input to `out`, judged; a large one in pieces on
// `pieceJobs` threads.
InputResult Convert(Converters &converters, const Options &opts, const std::string &name,
                    const Input &input, ByteSink &out, unsigned pieceJobs) {
    const Converters::Lease converter = converters.Take();
    if (converter.get() == nullptr) return {kExitIoError, Message(name, converter.message())};
    const DocumentAnswer doc = Splittable(opts, input, pieceJobs)
                                   ? ConvertInPieces(converters, converter.get(), input.fd(),
                                                     pieceJobs, kPieceBytes, out, input.start())
                                   : ConvertWith(converter.get(), input.source(), opts.mode, out);
    const std::string loose = LooseHeaderReason(doc);
    InputResult result;
    switch (doc.result) {
    case VS_PCL_OK: break;
    case VS_PCL_NOT_LETTER:
        result.status = kExitNotLetter;
        if (opts.mode != Mode::Detect)
            result.message = Message(name, loose.empty() ? doc.message
                                                         : "not a letter (loose header: " + loose +
                                                               "; --loose converts it)");
        break;
    case VS_PCL_IO_ERROR:
        result.status = kExitIoError;
        result.message = Message(name, std::strerror(doc.error));
        break;
    case VS_PCL_STOPPED:
        result.status = kExitIoError;
        result.writeError = doc.error;
        break;
    default:  // no memory, or a converter that could not be opened
        result.status = kExitIoError;
        result.message = Message(name, doc.message);
        break;
    }
    if (opts.mode == Mode::Detect && (doc.result == VS_PCL_OK || doc.result == VS_PCL_NOT_LETTER)) {
        const std::string verdict = doc.result == VS_PCL_OK
                                        ? vs_pcl_module_format_name(converter.get())
                                    : loose.empty() ? std::string("not a letter")
                                                    : "not a letter (loose header: " + loose + ")";
        const std::string line = QuotedName(name) + ": " + verdict + "\n";
        if (const int error = out.Put(line.data(), line.size())) {
            result.status = kExitIoError;
            result.writeError = error;
        }
    }
    return result;
}

// Whether `dir` lies inside `top`, both as they resolve now: a member of
// an archive lands nowhere else, whatever links stand in the -d folder.
bool Inside(const std::string &dir, const std::string &top) {
    char *resolvedDir = realpath(dir.c_str(), nullptr);
    char *resolvedTop = realpath(top.c_str(), nullptr);
    const size_t n = resolvedTop != nullptr ? std::strlen(resolvedTop) : 0;
    const bool inside = resolvedDir != nullptr && resolvedTop != nullptr &&
                        std::strncmp(resolvedDir, resolvedTop, n) == 0 &&
                        (resolvedDir[n] == '/' || resolvedDir[n] == '\0');
    std::free(resolvedDir);
    std::free(resolvedTop);
    return inside;
}

// `newMode` is a new output's, `dirMode` a new -d folder's; `archive` the
// reader of a member's archive.
InputResult RunDocument(Converters &converters, const Options &opts, const Document &document,
                        mode_t newMode, mode_t dirMode, const TaskPool &pool, ByteSink &shared,
                        unsigned pieceJobs, ArchiveReader *archive) {
    const std::string name = document.Name();
    std::unique_ptr<Input> opened;
    if (archive != nullptr) {
        // Its turn in the archive first, even when nothing can be written:
        // the members after it wait for that turn to pass.
        std::string bytes, message;
        int fd = -1;
        const uint64_t want = opts.mode == Mode::Detect ? kRecognitionBytes + 1 : UINT64_MAX;
        if (!archive->Read(document.ordinal, document.member, want, &bytes, &fd, &message)) {
            if (fd >= 0) ::close(fd);
            return {kExitIoError, message.empty() ? std::string() : Message(name, message)};
        }
        opened = std::make_unique<Input>(std::move(bytes), fd);
    }
    // Nothing more can reach a failed standard output; the pool has told.
    if (document.output.empty() && pool.outputError() != 0) return {kExitIoError, {}};
    if (archive == nullptr) opened = std::make_unique<Input>(document.input, opts.mode);
    const Input &input = *opened;
    if (input.error() == EISDIR)
        return {kExitIoError, Message(name, "is a folder (-r converts what it holds)")};
    if (input.error() != 0) return {kExitIoError, Message(name, input.ErrorText())};
    if (document.output.empty()) {
        // A document that cannot hold its text waits for its turn, so the
        // only failed write here is standard output's, which the pool reports.
        InputResult result = Convert(converters, opts, name, input, shared, pieceJobs);
        result.writeError = 0;
        return result;
    }
    // The -d folder is made only for an output about to be opened, so that
    // a run that writes nothing leaves no folders behind.
    if (!opts.outputDir.empty()) {
        const std::string dir = document.output.substr(0, document.output.rfind('/'));
        if (const int error = MakeDirectories(dir, dirMode))
            return {kExitIoError, Message(dir, std::strerror(error))};
        if (archive != nullptr && !Inside(dir, opts.outputDir))
            return {kExitIoError,
                    Message(name, "refused: it would land outside " + QuotedName(opts.outputDir))};
    }
    OutputFile file(document.output, newMode, document.outputAbsent);
    if (file.error() != 0) return {kExitIoError, Message(document.output, file.ErrorText())};
    FdSink sink(file.fd());
    InputResult result = Convert(converters, opts, name, input, sink, pieceJobs);
    int error = result.writeError;
    if (error == 0) {
        const bool keep = result.status == kExitOk ||
                          (opts.mode == Mode::Detect && result.status == kExitNotLetter);
        if (!keep) return result;  // the output is discarded
        error = file.Commit();
    }
    if (error != 0)
        return {kExitIoError,
                Message(document.output, std::string("cannot write: ") + std::strerror(error))};
    return result;
}

}  // namespace

int RunDocuments(Converters &converters, const Options &opts, const DocumentList &documents) {
    const mode_t mask = umask(0);
    umask(mask);
    const size_t count = documents.size();
    const bool toStdout = opts.outputDir.empty() && (!opts.hasOutputFile || opts.outputFile == "-");
    const unsigned cpus = vs_host::UsableCpus();
    const unsigned threads = opts.jobs != 0 ? opts.jobs : cpus;
    // A single document has the threads to itself for its pieces, up to one
    // a CPU: more would only hold more text in memory.
    const unsigned pieceJobs = count == 1 ? std::min(threads, cpus) : 1;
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
    TaskPool pool(threads, toStdout ? &standardOutput : nullptr, waiting, kHeldPerDocument);
    // Only the results with something to say wait for their turn; the
    // others are counted when their turn comes.
    std::mutex resultsMutex;
    std::unordered_map<size_t, InputResult> results;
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
    // A reader for each archive, opened at its first member's turn.
    std::vector<std::unique_ptr<ArchiveReader>> archives;
    for (const DocumentList::Archive &archive : documents.Archives())
        archives.push_back(std::make_unique<ArchiveReader>(
            opts.inputs[archive.argument], uint64_t(opts.archiveLimitMib) << 20, archive.members));
    if (!documents.unreadable.empty()) status = kExitIoError;
    pool.Run(
        count,
        [&](size_t i, ByteSink &sink) {
            const Document document = documents.At(i);
            InputResult result = RunDocument(
                converters, opts, document, 0666 & ~mask, 0777 & ~mask, pool, sink, pieceJobs,
                document.member.empty() ? nullptr : archives[document.archive].get());
            // A file found in a folder that is not a letter is counted, not
            // named: folders hold other files.
            if (document.found && result.status == kExitNotLetter) result.message.clear();
            if (result.status == kExitOk) return;
            std::lock_guard<std::mutex> lock(resultsMutex);
            results.emplace(i, std::move(result));
        },
        [&](size_t i, int writeError) {
            InputResult result;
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
                if (!stdoutReported)
                    tell(std::string("pcl2txt: standard output: cannot write: ") +
                         std::strerror(writeError) + "\n");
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
    if (count > 1 || documents.walked) {
        std::string skipped;
        if (documents.skipped != 0)
            skipped = ", " +
                      Counted(documents.skipped, "link or special file", "links or special files") +
                      " skipped";
        tell("pcl2txt: " +
             (opts.mode == Mode::Detect ? Counted(converted, "letter", "letters")
                                        : std::to_string(converted) + " converted") +
             ", " + Counted(notLetters, "not a letter", "not letters") + ", " +
             std::to_string(failed) + " failed" + skipped + "\n");
    }
    return status;
}

}  // namespace pcl2txt
