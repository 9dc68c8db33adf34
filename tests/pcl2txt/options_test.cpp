// pcl2txt's command line read into Options: what each option sets, and
// the message for each one refused.
#include "options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The parse of `args` (after the program's name): the message when it is
// refused, else the settings that differ from the defaults.
std::string Parsed(const std::vector<std::string> &args) {
    // Slot 0 holds the program's name, as in main's argv, so the arguments under test begin at
    // index 1.
    std::vector<std::string> words{"pcl2txt"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, which must therefore neither grow nor be
    // reassigned from here on: a reallocation would leave argv dangling. word.data() gives
    // writable, null-terminated bytes, as a char * argv needs.
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    // The closing null follows main's convention and is not counted: the size passed below is that
    // of words, one less than argv's.
    argv.push_back(nullptr);
    pcl2txt::Options opts;
    std::string error;
    // A refusal returns at once, so whatever the parse had already stored in opts goes unreported.
    if (!pcl2txt::ParseOptions(static_cast<int>(words.size()), argv.data(), &opts, &error))
        return "refused: " + error;
    // The numeric settings are compared with a fresh Options, so no default is repeated here. An
    // option given its own default value therefore leaves no trace in the result.
    const pcl2txt::Options defaults;
    std::string said;
    const auto add = [&](const std::string &setting) {
        if (!said.empty()) said += ' ';
        said += setting;
    };
    // Any mode other than these two adds no word.
    if (opts.mode == pcl2txt::Mode::Detect) add("detect");
    if (opts.mode == pcl2txt::Mode::Trace) add("trace");
    if (opts.info) add("info");
    if (opts.help) add("help");
    if (opts.version) add("version");
    if (opts.loose) add("loose");
    if (opts.recursive) add("recursive");
    if (!opts.encoding.empty()) add("encoding=" + opts.encoding);
    // Asks the flag and not the name, unlike the directory below, which counts as unset when
    // empty.
    if (opts.hasOutputFile) add("output=" + opts.outputFile);
    if (!opts.outputDir.empty()) add("directory=" + opts.outputDir);
    if (opts.jobs != defaults.jobs) add("jobs=" + std::to_string(opts.jobs));
    if (opts.bufferKib != defaults.bufferKib) add("buffer=" + std::to_string(opts.bufferKib));
    if (opts.archiveLimitMib != defaults.archiveLimitMib)
        add("archive-limit=" + std::to_string(opts.archiveLimitMib));
    if (!opts.modulePath.empty()) add("module=" + opts.modulePath);
    std::string inputs;
    for (const char *input : opts.inputs) {
        if (!inputs.empty()) inputs += ',';
        inputs += input;
    }
    // Added even when the list is empty, so every accepted parse ends in an inputs= part.
    add("inputs=" + inputs);
    return said;
}

struct OptionCase {
    const char *what;
    std::vector<std::string> args;
    // Settings stand in the order Parsed adds them, not that of the command line: -rj4 -d out x
    // gives "recursive directory=out jobs=4 inputs=x".
    std::string parsed;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a dump
// of its fields.
void PrintTo(const OptionCase &c, std::ostream *os) { *os << c.what; }

// The refusals spell their limits out in digits, so a changed limit has to be changed in these
// rows too, even where an accepted row uses the constant.
const OptionCase kOptionCases[] = {
    {"NoInputIsStandardInput", {}, "inputs=-"},
    {"InputsInOrder", {"b.pcl", "a.pcl"}, "inputs=b.pcl,a.pcl"},
    {"Modes", {"--detect", "x"}, "detect inputs=x"},
    {"LastModeWins", {"--detect", "--trace", "x"}, "trace inputs=x"},
    {"ShortCluster", {"-rj4", "-d", "out", "x"}, "recursive directory=out jobs=4 inputs=x"},
    {"LongWithEquals",
     {"--encoding=latin1", "--buffer-kib=8", "x"},
     "encoding=latin1 buffer=8 inputs=x"},
    {"UniquePrefix", {"--enc", "raw", "--arch=1", "x"}, "encoding=raw archive-limit=1 inputs=x"},
    {"OutputToStandardOutput", {"-o", "-", "x"}, "output=- inputs=x"},
    {"DoubleDashEndsOptions", {"--", "-o"}, "inputs=-o"},
    {"DashIsStandardInput", {"-"}, "inputs=-"},
    {"JobsAtTheBounds", {"-j", "1024", "x"}, "jobs=1024 inputs=x"},
    {"BufferAtItsTop",
     {"--buffer-kib", std::to_string(pcl2txt::kMaxBufferKib), "x"},
     "buffer=" + std::to_string(pcl2txt::kMaxBufferKib) + " inputs=x"},
    {"ModuleAndReports",
     {"--module", "./m.so", "--info", "--version", "-h"},
     "info help version module=./m.so inputs=-"},
    {"Loose", {"--loose", "x"}, "loose inputs=x"},
    {"EmptyOutputName", {"-o", "", "x"}, "refused: -o needs a file name (- for standard output)"},
    {"EmptyDirectoryName", {"-d", "", "x"}, "refused: -d needs a directory name"},
    {"NoJobs", {"-j", "0"}, "refused: invalid job count '0' (1 to 1024)"},
    {"TooManyJobs", {"-j", "1025"}, "refused: invalid job count '1025' (1 to 1024)"},
    {"SignedJobs", {"-j", "+4"}, "refused: invalid job count '+4' (1 to 1024)"},
    {"BlankBeforeJobs", {"-j", " 4"}, "refused: invalid job count ' 4' (1 to 1024)"},
    {"EmptyBuffer", {"--buffer-kib=0"}, "refused: invalid buffer size '0' (1 to 2097151 KiB)"},
    {"HugeArchiveLimit",
     {"--archive-limit", "99999999999999999999"},
     "refused: invalid archive limit '99999999999999999999' (1 to 16777216 MiB)"},
    {"ShortWithoutValue", {"x", "-j"}, "refused: option '-j' needs a value"},
    {"LongWithoutValue", {"--encoding"}, "refused: option '--encoding' needs a value"},
    {"FlagGivenAValue", {"--detect=yes"}, "refused: option '--detect' takes no value"},
    {"UnknownShort", {"-z"}, "refused: unknown option '-z'"},
    {"UnknownInACluster", {"-rz"}, "refused: unknown option '-z'"},
    {"UnknownLong", {"--colour"}, "refused: unknown option '--colour'"},
    {"AmbiguousPrefix", {"--d"}, "refused: ambiguous option '--d' (--detect, --directory)"},
};

class ParseOptionsCase : public ::testing::TestWithParam<OptionCase> {};

// One comparison serves both outcomes, as a refusal comes back as text starting with "refused: ".
TEST_P(ParseOptionsCase, SetsOrRefuses) { EXPECT_EQ(Parsed(GetParam().args), GetParam().parsed); }

// The what field becomes the test's name suffix, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Options, ParseOptionsCase, ::testing::ValuesIn(kOptionCases),
                         [](const auto &c) { return std::string(c.param.what); });

}  // namespace
