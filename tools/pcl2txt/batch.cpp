// Running the documents of one run through the task pool.
#include "batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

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

std::string OutputNameFor(const std::string &input) {
    if (input == "-") return "stdin.txt";
    std::string base = input.substr(input.find_last_of('/') + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot != 0) base.resize(dot);
    return base + ".txt";
}

// The file a name reaches now, "-" being the standard descriptor given;
// false when nothing is there yet.
bool FileIdentity(const std::string &name, int standardFd, struct stat *st) {
    return name == "-" ? fstat(standardFd, st) == 0 : stat(name.c_str(), st) == 0;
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

// `newMode` is a new output's, `dirMode` a new -d folder's.
InputResult RunDocument(Converters &converters, const Options &opts, const Document &document,
                        mode_t newMode, mode_t dirMode, const TaskPool &pool, ByteSink &shared,
                        unsigned pieceJobs) {
    // Nothing more can reach a failed standard output; the pool has told.
    if (document.output.empty() && pool.outputError() != 0) return {kExitIoError, {}};
    Input input(document.input, opts.mode);
    if (input.error() != 0) return {kExitIoError, Message(document.input, input.ErrorText())};
    if (document.output.empty()) {
        // A document that cannot hold its text waits for its turn, so the
        // only failed write here is standard output's, which the pool reports.
        InputResult result = Convert(converters, opts, document.input, input, shared, pieceJobs);
        result.writeError = 0;
        return result;
    }
    // The -d folder is made only for an output about to be opened, so that
    // a run that writes nothing leaves no folders behind.
    if (!opts.outputDir.empty()) {
        if (const int error = MakeDirectories(opts.outputDir, dirMode))
            return {kExitIoError, Message(opts.outputDir, std::strerror(error))};
    }
    OutputFile file(document.output, newMode);
    if (file.error() != 0) return {kExitIoError, Message(document.output, file.ErrorText())};
    FdSink sink(file.fd());
    InputResult result = Convert(converters, opts, document.input, input, sink, pieceJobs);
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

bool PlanDocuments(const Options &opts, std::vector<Document> *documents, std::string *error) {
    std::vector<std::string> inputs = opts.inputs;
    if (inputs.empty()) inputs.push_back("-");
    if (opts.hasOutputFile && !opts.outputDir.empty()) {
        *error = "-o and -d cannot be used together";
        return false;
    }
    if (opts.hasOutputFile && inputs.size() != 1) {
        *error = "-o takes a single input; use -d for several";
        return false;
    }
    if (std::count(inputs.begin(), inputs.end(), "-") > 1) {
        *error = "standard input can be read only once";
        return false;
    }
    std::map<std::string, std::string> writer;  // output name -> its input
    for (const std::string &input : inputs) {
        Document document{input, {}};
        if (opts.hasOutputFile && opts.outputFile != "-") document.output = opts.outputFile;
        if (!opts.outputDir.empty()) {
            const std::string name = OutputNameFor(input);
            const auto [at, fresh] = writer.emplace(name, input);
            if (!fresh) {
                *error = QuotedName(at->second) + " and " + QuotedName(input) +
                         " would both write " + QuotedName(opts.outputDir + "/" + name);
                return false;
            }
            document.output = opts.outputDir + "/" + name;
        }
        documents->push_back(document);
    }
    // No output may be an input, whatever its kind, as cp refuses: writing a
    // regular file would destroy the input, and a device or FIFO named as
    // both is a mistake (a FIFO would be read for its own text).  Standard
    // input and output on one terminal, socket or null device are how the
    // tool is run, not a mistake.
    std::vector<std::pair<struct stat, std::string>> read;
    for (const Document &document : *documents) {
        struct stat st;
        if (FileIdentity(document.input, 0, &st)) read.emplace_back(st, document.input);
    }
    for (const Document &document : *documents) {
        struct stat out;
        if (!FileIdentity(document.output.empty() ? "-" : document.output, 1, &out)) continue;
        for (const auto &[in, name] : read) {
            if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) continue;
            if (document.output.empty() && name == "-" && !S_ISREG(out.st_mode)) continue;
            const std::string input = name == "-" ? "standard input" : "input " + QuotedName(name);
            *error = (document.output.empty() ? std::string("standard output")
                                              : "output " + QuotedName(document.output)) +
                     " is the same file as " + input + "; nothing written";
            return false;
        }
    }
    return true;
}

int RunDocuments(Converters &converters, const Options &opts,
                 const std::vector<Document> &documents) {
    const mode_t mask = umask(0);
    umask(mask);
    const size_t count = documents.size();
    const bool toStdout = documents.front().output.empty();
    const unsigned cpus = vs_host::UsableCpus();
    const unsigned threads = opts.jobs != 0 ? opts.jobs : cpus;
    // A single document has the threads to itself for its pieces, up to one
    // a CPU: more would only hold more text in memory.
    const unsigned pieceJobs = count == 1 ? std::min(threads, cpus) : 1;
    // To standard output, documents wait for their turn holding a little
    // text each, the rest spilled to a temporary file: enough of them that
    // the threads stay busy while one takes long, few enough that the held
    // text and the open spill files stay few.  To files, only messages wait,
    // so every document may run ahead.
    constexpr size_t kWaitingPerJob = 16, kMaxWaiting = 512, kHeldPerDocument = 16 * 1024;
    const size_t waiting = toStdout ? std::min(kWaitingPerJob * threads, kMaxWaiting) : SIZE_MAX;
    FdSink standardOutput(1);
    TaskPool pool(threads, toStdout ? &standardOutput : nullptr, waiting, kHeldPerDocument);
    std::vector<InputResult> results(count);
    Progress progress(count, toStdout);
    int status = kExitOk;
    size_t converted = 0, notLetters = 0, failed = 0;
    bool stdoutReported = false;
    auto tell = [&](const std::string &text) {
        progress.Clear();
        if (WriteAll(2, text.data(), text.size()) != 0)
            status = std::max<int>(status, kExitIoError);
    };
    pool.Run(
        count,
        [&](size_t i, ByteSink &sink) {
            results[i] = RunDocument(converters, opts, documents[i], 0666 & ~mask, 0777 & ~mask,
                                     pool, sink, pieceJobs);
        },
        [&](size_t i, int writeError) {
            InputResult result = std::move(results[i]);
            if (writeError != 0) {
                result.status = kExitIoError;
                if (!stdoutReported)
                    tell(std::string("pcl2txt: standard output: cannot write: ") +
                         std::strerror(writeError) + "\n");
                stdoutReported = true;
            }
            if (!result.message.empty()) tell(result.message);
            status = std::max<int>(status, result.status);
            (result.status == kExitOk          ? converted
             : result.status == kExitNotLetter ? notLetters
                                               : failed)++;
            progress.Step(documents[i].input);
        });
    progress.Clear();
    if (count > 1) {
        tell("pcl2txt: " +
             (opts.mode == Mode::Detect ? Counted(converted, "letter", "letters")
                                        : std::to_string(converted) + " converted") +
             ", " + Counted(notLetters, "not a letter", "not letters") + ", " +
             std::to_string(failed) + " failed\n");
    }
    return status;
}

}  // namespace pcl2txt
