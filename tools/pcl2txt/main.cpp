// pcl2txt: converts PC File 5.0 letters to text through libvs_pcl, driven by
// libvs_pcl_host as a host conversion core drives the module.  What is the
// command line's own lives here: options, batches of documents, outputs,
// signals and progress.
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
#include "process_system.h"
#include "standard_output.h"

using namespace pcl2txt;

namespace {

int UsageError(const std::string &what) {
    std::fprintf(stderr, "pcl2txt: %s\nTry 'pcl2txt --help' for more information.\n", what.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
    PrepareProcess(&argc, &argv);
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
