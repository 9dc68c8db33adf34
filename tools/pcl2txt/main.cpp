// pcl2txt: converts PC File 5.0 letters to text through libvs_pcl, the way
// a host conversion core drives the module.  Pcl2txtMain is the tool's
// main routine, called by the small executable in launcher.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "batch.h"
#include "host.h"
#include "interrupts.h"
#include "module_api.h"
#include "module_report.h"
#include "options.h"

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

}  // namespace

extern "C" int Pcl2txtMain(int argc, char **argv) {
    KeepStandardDescriptors();
    Options opts;
    std::string error;
    if (!ParseOptions(argc, argv, &opts, &error)) return UsageError(error);
    if (opts.help) return PrintText(kUsage);
    const bool documents = !opts.info && !opts.version;
    std::vector<Job> jobs;
    if (documents && !PlanJobs(opts, &jobs, &error)) return UsageError(error);

    ModuleApi api;
    if (!LoadModule(opts.modulePath, &api, &error)) {
        std::fprintf(stderr, "pcl2txt: cannot load the module: %s\n", error.c_str());
        return kExitModuleError;
    }
    if (opts.version) return PrintVersion(api);
    if (opts.info) return PrintInfo(api);
    vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, static_cast<uint32_t>(opts.bufferKib));
    InstallInterruptHandlers();
    return RunJobs(api, opts, jobs);
}
