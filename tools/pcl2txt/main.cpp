// pcl2txt: converts PC File 5.0 letters to text through libvs_pcl, the way
// a host conversion core drives the module.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert.h"
#include "host.h"
#include "host_files.h"
#include "pcl2txt_version.h"

using namespace pcl2txt;

namespace {

// Exit statuses; with several inputs the highest that applies wins.
enum ExitStatus {
    kExitOk = 0,
    kExitNotLetter = 1,
    kExitIoError = 2,
    kExitModuleError = 3,
    kExitUsage = 4,
};

const char kUsage[] =
    "Usage: pcl2txt [OPTIONS] [FILE...]\n"
    "Convert PC File 5.0 letters to text through the libvs_pcl filter module.\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "Modes:\n"
    "      (default)          write each letter's text, lines ended by newlines\n"
    "      --detect           print 'FILE: PC File 5.0 - Letter' or 'FILE: not a letter'\n"
    "      --trace            print every So routine call, one per line:\n"
    "                           141 12 1 0 0 | 3 14 | 1 CODE ['CHAR'] | 5 KIND ARG | 18 0 0 0\n"
    "      --info             print the module's information codes and version\n"
    "\n"
    "Options:\n"
    "  -e, --encoding NAME    decode bytes 128-255 as cp437 (default), latin1, or raw\n"
    "  -o, --output FILE      write the text of the single input to FILE\n"
    "  -d, --directory DIR    write each input's text to DIR/NAME.txt\n"
    "  -j, --jobs N           convert N documents at a time (default: CPUs)\n"
    "      --buffer-kib N     the module's read buffer in KiB (host option 112)\n"
    "      --module PATH      load the module from PATH (else $VS_PCL_MODULE, else\n"
    "                         libvs_pcl.so beside pcl2txt, else ../lib/libvs_pcl.so)\n"
    "  -h, --help             show this help\n"
    "      --version          show the tool's and the module's versions\n"
    "\n"
    "Output files are written whole or not at all. Errors name the file and\n"
    "the cause on standard error; a failing input never stops the others.\n"
    "\n"
    "Exit status:\n"
    "  0  every input converted (or, with --detect, every input is a letter)\n"
    "  1  some input is not a letter\n"
    "  2  some input or output could not be read or written\n"
    "  3  the module could not be loaded\n"
    "  4  usage error\n";

struct Options {
    Mode mode = Mode::Text;
    bool info = false;
    Encoding encoding = Encoding::Cp437;
    std::string outputFile;
    std::string outputDir;
    unsigned jobs = 0;
    long bufferKib = -1;
    std::string modulePath;
    std::vector<std::string> inputs;
    mode_t umask = 022;  // read once: changing it is process-wide
};

struct InputResult {
    ExitStatus status = kExitOk;
    std::string message;  // for standard error, already prefixed
    std::string text;     // kept output, for ordered standard output
};

std::string Message(const std::string &input, const std::string &cause) {
    return "pcl2txt: " + input + ": " + cause + "\n";
}

std::string OutputNameFor(const std::string &input) {
    if (input == "-") return "stdin.txt";
    std::string base = input.substr(input.find_last_of('/') + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot != 0) base.resize(dot);
    return base + ".txt";
}

// Reads all of standard input: recognition needs the size of the file.
bool SpoolStandardInput(std::string *bytes, int *error) {
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(0, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0) return true;
        bytes->append(block, static_cast<size_t>(n));
    }
}

// Converts one input into `out` and says how it went.
InputResult ConvertInput(const ModuleApi &api, const Options &opts, const std::string &input,
                         Output &out) {
    InputResult result;
    std::string spooled;
    vs_host::MemoryFile memoryFile;
    vs_host::FdFile fdFile;
    VwHostFile *file = nullptr;
    int fd = -1;
    if (input == "-") {
        int error = 0;
        if (!SpoolStandardInput(&spooled, &error)) {
            result.status = kExitIoError;
            result.message = Message(input, std::strerror(error));
            return result;
        }
        vs_host::InitMemoryFile(&memoryFile, spooled.data(), spooled.size());
        file = &memoryFile.ops;
    } else {
        fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        }
        if (fd < 0) {
            result.status = kExitIoError;
            result.message = Message(input, std::strerror(errno));
            return result;
        }
        vs_host::InitFdFile(&fdFile, fd);
        file = &fdFile.ops;
    }

    const DocumentResult doc = ConvertDocument(api, file, opts.mode, opts.encoding, out);
    const int readError = fd >= 0 ? fdFile.error : 0;
    if (fd >= 0) ::close(fd);

    if (readError != 0) {
        result.status = kExitIoError;
        result.message = Message(input, std::strerror(readError));
    } else if (doc.outcome == Outcome::NoMemory) {
        result.status = kExitIoError;
        result.message = Message(input, "out of memory");
    } else if (opts.mode == Mode::Detect) {
        const std::string line = input + ": " +
                                 (doc.outcome == Outcome::Converted ? doc.formatName : "not a letter") +
                                 "\n";
        out.Write(line.data(), line.size());
        if (doc.outcome == Outcome::NotLetter) result.status = kExitNotLetter;
    } else if (doc.outcome == Outcome::NotLetter) {
        result.status = kExitNotLetter;
        result.message = Message(input, "not a PC File 5.0 letter");
    }
    return result;
}

// Converts one input to DIR/NAME.txt or to -o FILE: into a temporary file
// beside it, renamed into place only when complete.
InputResult ConvertToFile(const ModuleApi &api, const Options &opts, const std::string &input,
                          const std::string &target) {
    InputResult result;
    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        result.status = kExitIoError;
        result.message = Message(target, std::strerror(errno));
        return result;
    }
    {
        Output out(fd);
        result = ConvertInput(api, opts, input, out);
        if (!out.Flush() && result.status == kExitOk) {
            result.status = kExitIoError;
            result.message = Message(target, std::string("cannot write: ") + std::strerror(out.error()));
        }
    }
    // mkstemp makes the file 0600; give it the mode a new file would have.
    fchmod(fd, 0666 & ~opts.umask);
    const bool closed = ::close(fd) == 0;
    const bool keep = result.status == kExitOk || (opts.mode == Mode::Detect && result.status == kExitNotLetter);
    if (keep && closed && std::rename(temp.c_str(), target.c_str()) == 0) return result;
    const int error = errno;
    ::unlink(temp.c_str());
    if (keep) {
        result.status = kExitIoError;
        result.message = Message(target, std::string("cannot write: ") + std::strerror(error));
    }
    return result;
}

void PrintInfo(const ModuleApi &api) {
    std::printf("module: %s\n", api.path.c_str());
    for (unsigned code = VW_INFO_FIRST; code <= VW_INFO_LAST; ++code) {
        unsigned char buffer[16] = {};
        api.getInfo(buffer, static_cast<uint16_t>(code));
        if (code == VW_INFO_BUILD_DATE || code == VW_INFO_BUILD_TIME) {
            std::printf("info %2u: \"%s\"\n", code, reinterpret_cast<char *>(buffer));
        } else if (code == VW_INFO_MAGIC || code == VW_INFO_LAST) {
            uint32_t v;
            std::memcpy(&v, buffer, sizeof v);
            std::printf("info %2u: %u (0x%08x)\n", code, v, v);
        } else {
            uint16_t v;
            std::memcpy(&v, buffer, sizeof v);
            std::printf("info %2u: %u\n", code, v);
        }
    }
    if (api.formatId != nullptr)
        std::printf("identification: %u, type %u, \"%s\"\n", api.formatId->id, api.formatId->type,
                    api.formatId->name);
    std::printf("version: %s\n", ModuleVersion(api).c_str());
    char date[VW_INFO_BUILD_DATE_SIZE] = {}, time[VW_INFO_BUILD_TIME_SIZE] = {};
    api.getInfo(date, VW_INFO_BUILD_DATE);
    api.getInfo(time, VW_INFO_BUILD_TIME);
    std::printf("built: %s %s\n", date, time);
}

bool ParseNumber(const char *text, long low, long high, long *value) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

int UsageError(const std::string &what) {
    std::fprintf(stderr, "pcl2txt: %s\nTry 'pcl2txt --help' for more information.\n", what.c_str());
    return kExitUsage;
}

class Progress {
public:
    Progress(size_t total) : total_(total), shown_(total >= 20 && isatty(2)) {}
    void Step() {
        if (!shown_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stderr, "\rpcl2txt: %zu/%zu", ++done_, total_);
    }
    void Finish() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }

private:
    size_t total_;
    size_t done_ = 0;
    bool shown_;
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char **argv) {
    Options opts;
    enum { kDetect = 256, kTrace, kInfo, kBufferKib, kModule, kVersion };
    const option longOptions[] = {
        {"detect", no_argument, nullptr, kDetect},
        {"trace", no_argument, nullptr, kTrace},
        {"info", no_argument, nullptr, kInfo},
        {"encoding", required_argument, nullptr, 'e'},
        {"output", required_argument, nullptr, 'o'},
        {"directory", required_argument, nullptr, 'd'},
        {"jobs", required_argument, nullptr, 'j'},
        {"buffer-kib", required_argument, nullptr, kBufferKib},
        {"module", required_argument, nullptr, kModule},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    bool showVersion = false;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":e:o:d:j:h", longOptions, nullptr)) != -1;) {
        long number = 0;
        switch (c) {
        case kDetect: opts.mode = Mode::Detect; break;
        case kTrace: opts.mode = Mode::Trace; break;
        case kInfo: opts.info = true; break;
        case 'e':
            if (!ParseEncoding(optarg, &opts.encoding))
                return UsageError(std::string("unknown encoding '") + optarg + "' (cp437, latin1, raw)");
            break;
        case 'o': opts.outputFile = optarg; break;
        case 'd': opts.outputDir = optarg; break;
        case 'j':
            if (!ParseNumber(optarg, 1, 1024, &number))
                return UsageError(std::string("invalid job count '") + optarg + "'");
            opts.jobs = static_cast<unsigned>(number);
            break;
        case kBufferKib:
            if (!ParseNumber(optarg, 0, 2097151, &number))
                return UsageError(std::string("invalid buffer size '") + optarg + "' (0 to 2097151 KiB)");
            opts.bufferKib = number;
            break;
        case kModule: opts.modulePath = optarg; break;
        case 'h': std::fputs(kUsage, stdout); return kExitOk;
        case kVersion: showVersion = true; break;
        case ':': return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    for (int i = optind; i < argc; ++i) opts.inputs.push_back(argv[i]);
    opts.umask = umask(0);
    umask(opts.umask);
    if (opts.inputs.empty() && !opts.info && !showVersion) opts.inputs.push_back("-");
    if (!opts.outputFile.empty() && !opts.outputDir.empty())
        return UsageError("-o and -d cannot be used together");
    if (!opts.outputFile.empty() && opts.inputs.size() != 1)
        return UsageError("-o takes a single input; use -d for several");
    if (std::count(opts.inputs.begin(), opts.inputs.end(), "-") > 1)
        return UsageError("standard input can be read only once");
    if (!opts.outputDir.empty()) {
        // One output per input: two inputs must not write the same file.
        std::map<std::string, std::string> writer;
        for (const std::string &input : opts.inputs) {
            const auto [at, fresh] = writer.emplace(OutputNameFor(input), input);
            if (!fresh)
                return UsageError(at->second + " and " + input + " would both write " +
                                  opts.outputDir + "/" + at->first);
        }
    }

    ModuleApi api;
    std::string error;
    if (!LoadModule(opts.modulePath, &api, &error)) {
        std::fprintf(stderr, "pcl2txt: cannot load the module: %s\n", error.c_str());
        return kExitModuleError;
    }
    if (showVersion) {
        std::printf("pcl2txt %s\nlibvs_pcl %s (%s)\n", PCL2TXT_VERSION, ModuleVersion(api).c_str(),
                    api.path.c_str());
        return kExitOk;
    }
    if (opts.info) {
        PrintInfo(api);
        return kExitOk;
    }
    if (opts.bufferKib >= 0)
        vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, static_cast<uint32_t>(opts.bufferKib));
    if (!opts.outputDir.empty()) {
        struct stat st;
        if (stat(opts.outputDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "pcl2txt: %s: %s\n", opts.outputDir.c_str(),
                         std::strerror(errno != 0 ? errno : ENOTDIR));
            return kExitIoError;
        }
    }

    const size_t count = opts.inputs.size();
    unsigned jobs = opts.jobs != 0 ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<size_t>(jobs, count));
    const bool toStdout = opts.outputFile.empty() && opts.outputDir.empty();

    std::vector<InputResult> results(count);
    std::vector<bool> done(count, false);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> nextInput{0};
    Progress progress(count);
    Output sequentialStdout(1);

    auto convertOne = [&](size_t i) {
        const std::string &input = opts.inputs[i];
        InputResult result;
        if (!toStdout) {
            const std::string target = !opts.outputFile.empty()
                                           ? opts.outputFile
                                           : opts.outputDir + "/" + OutputNameFor(input);
            result = ConvertToFile(api, opts, input, target);
        } else if (jobs == 1) {
            result = ConvertInput(api, opts, input, sequentialStdout);
        } else {
            Output kept(-1);
            result = ConvertInput(api, opts, input, kept);
            result.text = kept.TakeText();
        }
        progress.Step();
        std::lock_guard<std::mutex> lock(mutex);
        results[i] = std::move(result);
        done[i] = true;
        finished.notify_all();
    };

    // With several jobs, every worker converts and this thread writes the
    // results out in argument order; with one, this thread does it all.
    std::vector<std::thread> workers;
    for (unsigned w = 0; jobs > 1 && w < jobs; ++w) {
        workers.emplace_back([&] {
            for (size_t i; (i = nextInput++) < count;) convertOne(i);
        });
    }

    int status = kExitOk;
    size_t converted = 0, notLetters = 0, failed = 0;
    for (size_t emitted = 0; emitted < count; ++emitted) {
        if (jobs == 1) {
            convertOne(nextInput++);
        } else {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return done[emitted]; });
        }
        InputResult &r = results[emitted];
        if (!r.text.empty()) sequentialStdout.Write(r.text.data(), r.text.size());
        r.text.clear();
        if (!r.message.empty()) {
            sequentialStdout.Flush();
            std::fputs(r.message.c_str(), stderr);
        }
        status = std::max<int>(status, r.status);
        (r.status == kExitOk ? converted : r.status == kExitNotLetter ? notLetters : failed)++;
    }
    for (std::thread &worker : workers) worker.join();
    if (!sequentialStdout.Flush()) {
        std::fprintf(stderr, "pcl2txt: standard output: cannot write: %s\n",
                     std::strerror(sequentialStdout.error()));
        status = std::max<int>(status, kExitIoError);
    }
    progress.Finish();
    if (count > 1) {
        std::fprintf(stderr, "pcl2txt: %zu %s, %zu not letters, %zu failed\n", converted,
                     opts.mode == Mode::Detect ? "letters" : "converted", notLetters, failed);
    }
    return status;
}
