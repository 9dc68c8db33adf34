// pcl2txt: converts PC File 5.0 letters to text through libvs_pcl, driven by
// libvs_pcl_host as a host conversion core drives the module.  What is the
// command line's own lives here: options, batches of documents, outputs,
// signals and progress.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch.h"
#include "converters.h"
#include "interrupts.h"
#include "module_report.h"
#include "options.h"
#include "plan.h"
#include "standard_output.h"

using namespace pcl2txt;

namespace {

int UsageError(const std::string &what) {
    std::fprintf(stderr, "pcl2txt: %s\nTry 'pcl2txt --help' for more information.\n", what.c_str());
    return kExitUsage;
}

// A closed standard descriptor would be handed to the next file opened, and
// text meant for standard output would land in it.  /dev/null as a path
// only in its place: the number is taken, and every read or write fails
// with EBADF, as on the closed one.
void KeepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_PATH);
        if (null >= 0 && null != fd) ::close(null);  // then fd was taken meanwhile
    }
}

// libarchive turns every ZIP member's DOS time into a time_t with mktime,
// and with TZ unset the C library reads /etc/localtime's status anew at
// each call: two system calls a member, a third of a large ZIP's listing.
// TZ naming that same file lets it keep the zone it loaded.  Set before
// any thread, as setenv must be.
void KeepLocalTimeZone() { setenv("TZ", ":/etc/localtime", 0); }

}  // namespace

int main(int argc, char **argv) {
    KeepStandardDescriptors();
    KeepLocalTimeZone();
    Options opts;
    std::string error;
    if (!ParseOptions(argc, argv, &opts, &error)) return UsageError(error);
    if (opts.help) return PrintText(kUsage);
    Converters converters(opts);
    ExitStatus status = kExitOk;
    if (!converters.Open(&error, &status)) {
        if (status == kExitUsage) return UsageError(error);
        std::fprintf(stderr, "pcl2txt: %s\n", error.c_str());
        return status;
    }
    if (opts.version) return PrintVersion(converters.first());
    if (opts.info) return PrintInfo(converters.first());
    DocumentList documents(opts);
    const NameDecoder decode = [&](const std::string &bytes) {
        return converters.DecodeDos(bytes);
    };
    if (!PlanDocuments(opts, decode, &documents, &error)) return UsageError(error);
    InstallInterruptHandlers();
    return RunDocuments(converters, opts, documents);
}
