// libFuzzer entry: every input is a host plan and a file (plan_decoder.h),
// run through the document driver; a broken invariant aborts.
#include <cstdio>
#include <cstdlib>

#include "plan_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vs_test::DocumentPlan plan;
    std::string file;
    if (!vs_fuzz::DecodeInput(data, size, &plan, &file)) return 0;
    vs_test::RunDocument(plan, file, [](bool ok, const char *what, const std::string &detail) {
        if (ok) return;
        std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
        std::abort();
    });
    return 0;
}
