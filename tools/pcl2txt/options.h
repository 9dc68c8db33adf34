// pcl2txt's command line: what it may say, and what it means.
#pragma once

#include <string>
#include <vector>

#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

enum class Mode { Text, Detect, Trace };

// Exit statuses; with several inputs the highest that applies wins.  A run
// ended by signal N exits with 128 + N.
enum ExitStatus {
    kExitOk = 0,
    kExitNotLetter = 1,
    kExitIoError = 2,
    kExitModuleError = 3,
    kExitUsage = 4,
};

// The range of --buffer-kib: the module cannot read through an empty
// buffer, and takes 2 GiB or more as no value at all.  The help text and
// pcl2txt(1) state these ranges; the docs test holds them to the messages.
constexpr long kMinBufferKib = 1;
constexpr long kMaxBufferKib = long{VW_OPTION_BUFFER_KIB_LIMIT} - 1;
// The range of --archive-limit, in MiB.
constexpr long kMinArchiveLimitMib = 1;
constexpr long kMaxArchiveLimitMib = 16L * 1024 * 1024;
// The range of -j.
constexpr long kMinJobs = 1;
constexpr long kMaxJobs = 1024;

struct Options {
    Mode mode = Mode::Text;
    bool info = false;
    bool help = false;
    bool version = false;
    bool loose = false;
    std::string encoding;  // a name the host library knows; empty for its default, cp437
    bool hasOutputFile = false;
    std::string outputFile;
    std::string outputDir;
    unsigned jobs = 0;  // 0: one per CPU
    // 0: the host library's choice, 64 KiB or a smaller document's size.
    long bufferKib = 0;
    std::string modulePath;
    bool recursive = false;
    bool archivesInTrees = true;  // -r opens the archives it finds (--no-archives: it does not)
    bool skipExisting = false;    // leave outputs that stand already
    std::string manifest;         // --manifest's file, "-" for standard output; empty: none
    // What is said on standard error besides failures: the summary and the
    // progress line, unless quiet; each document as it ends, if verbose.
    bool quiet = false;
    bool verbose = false;
    // What an archive's members may expand to, all together: a few old
    // disks' worth many times over, well short of filling a disk.
    long archiveLimitMib = 4096;
    // The text goes to standard output: neither -d nor -o FILE but -o -.
    bool WritesToStandardOutput() const {
        return outputDir.empty() && (!hasOutputFile || outputFile == "-");
    }
    // The inputs as given, in the argument list; "-" alone when none is.
    std::vector<const char *> inputs;
};

extern const char kUsage[];

// Reads the command line into `opts`; false with the complaint in `error`.
bool ParseOptions(int argc, char **argv, Options *opts, std::string *error);

}  // namespace pcl2txt
