// Parsing the command line.
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pcl2txt {

// Turns the command line into an Options value, or into one message that says why it cannot.
// getopt_long walks the arguments: flags set their fields directly, numbers pass a digits-only
// range check, and a rejected option is spelled back as it was typed. The first bad argument ends
// the parse, and what remains after the options becomes the input list. The help text is plain
// data that repeats option names, limits and defaults in words, so a change to the option table or
// to a limit has to be made here too.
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
    "  -e, --encoding NAME    decode bytes 128-255 as cp437 (default; also ibm437, 437),\n"
    "                         the DOS code pages cp850, cp852, cp865, cp866 (also\n"
    "                         ibm850, 850, ...), cp1252 (also windows-1252, 1252),\n"
    "                         latin1 (also iso-8859-1, l1) or raw; any letter case\n"
    "  -o, --output FILE      write the text of the single input to FILE (- for\n"
    "                         standard output)\n"
    "  -d, --directory DIR    write each input's text to DIR/NAME.txt, creating DIR\n"
    "  -r, --recursive        convert every regular file under each FOLDER named,\n"
    "                         a folder's files in name order, then its subfolders;\n"
    "                         with -d, DIR mirrors the tree (FOLDER/2019/a.pcl\n"
    "                         to DIR/2019/a.txt); archives found are opened\n"
    "      --no-archives      with -r, count the archives found as files, unopened\n"
    "      --skip-existing    with -d or -o, leave an output that exists (a run\n"
    "                         stopped halfway goes on where it stopped)\n"
    "      --manifest FILE    record each document as a line of JSON in FILE (- for\n"
    "                         standard output): input, output, verdict, reason,\n"
    "                         bytes in and out, SHA-256\n"
    "  -q, --quiet            print failures only: no summary, no progress line\n"
    "  -v, --verbose          name each document as it is done\n"
    "  -j, --jobs N           convert N documents at a time, 1 to 1024 (default: CPUs);\n"
    "                         a single letter of 4 MiB or more, in N pieces at a time\n"
    "                         (at most one a CPU)\n"
    "      --buffer-kib N     the module's read buffer in KiB, 1 to 2097151\n"
    "                         (host option 112; default 64)\n"
    "      --loose            take every file the module takes (see below)\n"
    "      --archive-limit MIB  stop an archive whose members expand past MIB MiB\n"
    "                         in all, 1 to 16777216 (default 4096)\n"
    "      --module PATH      load the module from PATH (else $VS_PCL_MODULE, else\n"
    "                         libvs_pcl.so beside libvs_pcl_host, in the library\n"
    "                         folder)\n"
    "  -h, --help             show this help\n"
    "      --version          show the tool's and the module's versions\n"
    "\n"
    "The module takes any file with a ';', a ',' and then a line feed, which\n"
    "many programs and text files have.  pcl2txt also asks that the file start\n"
    "as stored letters do: ';', one to ten digits, then ','.  A file that only\n"
    "the module takes is reported as 'not a letter (loose header: REASON)' and\n"
    "is not converted; --loose converts it.\n"
    "\n"
    "With -r, symlinks inside a folder are not followed, and FIFOs, devices and\n"
    "sockets are skipped; files found there that are not letters are counted in\n"
    "the summary, not converted, and leave the exit status as it is.  A folder\n"
    "named without -r is an error.\n"
    "\n"
    "An archive (.zip, .tar and .tar.gz, .tgz and the other compressions of tar,\n"
    ".lha, .lzh, .7z, .iso, .cab, .cpio, .rar) converts the letters inside it,\n"
    "unpacking nothing to disk: with -d, DIR/ARCHIVE/PATH.txt for each member,\n"
    "ARCHIVE being its name without the extension.  A member whose path is\n"
    "absolute or has '..', or a second member of one path, is refused and named;\n"
    "an archive inside an archive is not opened.  Members are named ARCHIVE:PATH;\n"
    "those that are not letters are counted as files found by -r are.\n"
    "\n"
    "An output is never one of the inputs.  Regular output files are written\n"
    "whole or not at all, keeping the mode of a file they replace; devices and\n"
    "FIFOs are written in place.  Errors name the file and the cause on\n"
    "standard error; a failing input never stops the others.\n"
    "\n"
    "Exit status:\n"
    "  0  every input converted (or, with --detect, every input is a letter)\n"
    "  1  some input is not a letter\n"
    "  2  some input or output could not be read or written\n"
    "  3  the module could not be loaded\n"
    "  4  usage error\n"
    "  128+N  interrupted by signal N; finished outputs are kept, no partial one\n";

namespace {

// Decimal digits and nothing else: strtol alone would also take leading
// blanks and a sign.
bool ParseNumber(const char *text, long low, long high, long *value) {
    // strspn gives the index of the first character that is no digit: for "12k" that is 2, where
    // 'k' stands instead of the terminator. The empty string needs its own test, since it would
    // pass the second one.
    if (*text == '\0' || text[std::strspn(text, "0123456789")] != '\0') return false;
    // strtol reports overflow through errno and leaves errno alone on success, so an old value
    // must be cleared first.
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    // Both bounds are included, and *value is written only after every check has passed.
    if (errno != 0 || v < low || v > high) return false;
    *value = v;
    return true;
}

// The callers pass the same constants here as to ParseNumber, so the message names the limits that
// were applied.
std::string Range(long low, long high) {
    return std::to_string(low) + " to " + std::to_string(high);
}

// The option as written, without any "=VALUE".
std::string Written(const char *arg) {
    // The first '=' ends the name, so "--output=a=b" gives "--output".
    const char *equals = std::strchr(arg, '=');
    return equals != nullptr ? std::string(arg, equals) : std::string(arg);
}

// An unknown long option, or a prefix of several.
std::string Unknown(const std::string &written, const option *options) {
    // Collects the long options that begin with what was typed: "--ver" finds "--verbose,
    // --version".
    std::string matches;
    for (const option *o = options; o->name != nullptr; ++o) {
        // Skips the leading "--", so `written` must be at least two characters long; the caller
        // asks only for arguments that start that way.
        if (std::strncmp(o->name, written.c_str() + 2, written.size() - 2) == 0)
            matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
    }
    // A comma is there only when two or more names matched, since no option name contains one.
    if (matches.find(',') != std::string::npos)
        return "ambiguous option '" + written + "' (" + matches + ")";
    return "unknown option '" + written + "'";
}

}  // namespace

// Writes only the fields whose options appear, so `opts` must come in holding its defaults. On
// false `error` is set, and `opts` may already hold the options read before the bad one.
bool ParseOptions(int argc, char **argv, Options *opts, std::string *error) {
    // Options without a short form are numbered from 256, above any character, so they cannot
    // collide with the letters or with the ':' and '?' that getopt_long returns.
    enum {
        kDetect = 256,
        kTrace,
        kInfo,
        kBufferKib,
        kModule,
        kVersion,
        kLoose,
        kArchiveLimit,
        kSkipExisting,
        kManifest,
        kNoArchives
    };
    // With a null flag pointer getopt_long returns the last column, so "--quiet" and "-q" reach
    // the same case. The row of zeros ends the table for getopt_long and for Unknown alike.
    const option longOptions[] = {
        {"detect", no_argument, nullptr, kDetect},
        {"trace", no_argument, nullptr, kTrace},
        {"info", no_argument, nullptr, kInfo},
        {"encoding", required_argument, nullptr, 'e'},
        {"output", required_argument, nullptr, 'o'},
        {"directory", required_argument, nullptr, 'd'},
        {"recursive", no_argument, nullptr, 'r'},
        {"skip-existing", no_argument, nullptr, kSkipExisting},
        {"manifest", required_argument, nullptr, kManifest},
        {"no-archives", no_argument, nullptr, kNoArchives},
        {"quiet", no_argument, nullptr, 'q'},
        {"verbose", no_argument, nullptr, 'v'},
        {"jobs", required_argument, nullptr, 'j'},
        {"buffer-kib", required_argument, nullptr, kBufferKib},
        {"loose", no_argument, nullptr, kLoose},
        {"archive-limit", required_argument, nullptr, kArchiveLimit},
        {"module", required_argument, nullptr, kModule},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    // Keeps getopt from printing its own messages; the caller prints `error` instead.
    opterr = 0;
    // 0, not 1: glibc then also forgets a cluster that an earlier parse
    // stopped inside, so that each parse starts afresh.
    optind = 0;
    // The leading ':' in the short options makes a missing value come back as ':' instead of '?',
    // which tells the two errors apart. `before` holds optind as it was ahead of each call and
    // starts at 1, where getopt begins after the reset.
    for (int before = 1, c;
         (c = getopt_long(argc, argv, ":e:o:d:rqvj:h", longOptions, nullptr)) != -1;
         before = optind) {
        // A long option always moves optind past itself; a short one inside
        // a cluster such as -zz does not, so argv[optind - 1] is then some
        // earlier argument.
        const char *current = argv[optind - 1];
        // When a value was given as a separate argument, `current` is that value and not the
        // option. Only the two error cases below use it, and there no such value has been taken.
        const bool isLong = optind > before && std::strncmp(current, "--", 2) == 0;
        long number = 0;
        switch (c) {
        // Detect and Trace share one field, so the later of the two on the command line wins.
        case kDetect: opts->mode = Mode::Detect; break;
        case kTrace: opts->mode = Mode::Trace; break;
        case kInfo: opts->info = true; break;
        case kLoose: opts->loose = true; break;
        case 'e': opts->encoding = optarg; break;  // judged when the converter takes it
        case 'o':
            // "--output=" arrives here as an empty string, which getopt accepts as a value.
            if (*optarg == '\0') {
                *error = "-o needs a file name (- for standard output)";
                return false;
            }
            opts->hasOutputFile = true;
            opts->outputFile = optarg;
            break;
        case 'd':
            if (*optarg == '\0') {
                *error = "-d needs a directory name";
                return false;
            }
            opts->outputDir = optarg;
            break;
        case 'r': opts->recursive = true; break;
        case kSkipExisting: opts->skipExisting = true; break;
        case kNoArchives: opts->archivesInTrees = false; break;
        case kManifest:
            if (*optarg == '\0') {
                *error = "--manifest needs a file name (- for standard output)";
                return false;
            }
            opts->manifest = optarg;
            break;
        case 'q': opts->quiet = true; break;
        case 'v': opts->verbose = true; break;
        case 'j':
            if (!ParseNumber(optarg, kMinJobs, kMaxJobs, &number)) {
                *error = std::string("invalid job count '") + optarg + "' (" +
                         Range(kMinJobs, kMaxJobs) + ")";
                return false;
            }
            // The range check has to come before this cast, which would silently cut down a number
            // too large for unsigned.
            opts->jobs = static_cast<unsigned>(number);
            break;
        case kBufferKib:
            if (!ParseNumber(optarg, kMinBufferKib, kMaxBufferKib, &number)) {
                *error = std::string("invalid buffer size '") + optarg + "' (" +
                         Range(kMinBufferKib, kMaxBufferKib) + " KiB)";
                return false;
            }
            opts->bufferKib = number;
            break;
        case kArchiveLimit:
            if (!ParseNumber(optarg, kMinArchiveLimitMib, kMaxArchiveLimitMib, &number)) {
                *error = std::string("invalid archive limit '") + optarg + "' (" +
                         Range(kMinArchiveLimitMib, kMaxArchiveLimitMib) + " MiB)";
                return false;
            }
            opts->archiveLimitMib = number;
            break;
        case kModule: opts->modulePath = optarg; break;
        case 'h': opts->help = true; break;
        case kVersion: opts->version = true; break;
        // A short option is known only by its letter in optopt, a long one by the argument itself:
        // "-j" or "--jobs" at the end of the line is named just so.
        case ':':
            *error = "option '" + (isLong ? Written(current) : std::string("-") + char(optopt)) +
                     "' needs a value";
            return false;
        default:
            // getopt_long sets optopt to the option's value when a known flag was given an
            // argument, as in "--quiet=1", and to 0 when the name is unknown or ambiguous.
            if (isLong && optopt != 0)
                *error = "option '" + Written(current) + "' takes no value";
            else if (isLong)
                *error = Unknown(Written(current), longOptions);
            else
                *error = std::string("unknown option '-") + char(optopt) + "'";
            return false;
        }
    }
    // Tested after the loop, so the order of the two options does not matter.
    if (opts->quiet && opts->verbose) {
        *error = "-q and -v cannot be used together";
        return false;
    }
    // getopt_long moves the operands behind the options as it goes, so "a.pcl -q b.pcl" still
    // yields both files, in the order given. This also means argv may be reordered for the caller.
    opts->inputs.assign(argv + optind, argv + argc);
    // Later code can count on at least one input.
    if (opts->inputs.empty()) opts->inputs.push_back("-");
    return true;
}

}  // namespace pcl2txt
