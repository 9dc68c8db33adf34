// Replays the fuzzer's seed corpus and every input it ever found, under the
// same invariants, in the normal test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plan_decoder.h"

namespace fs = std::filesystem;

// An input that DecodeInput refuses is skipped without a failure, so only inputs that became a
// plan are run and counted.
TEST(FuzzReplay, CorpusAndRegressionsKeepEveryInvariant) {
    size_t replayed = 0;
    // The folder names are joined to VS_PCL_FUZZ_DIR as adjacent literals, so the macro must
    // expand to a string literal.
    for (const char *dir : {VS_PCL_FUZZ_DIR "/corpus", VS_PCL_FUZZ_DIR "/regressions"}) {
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            vs_host::DocumentPlan plan;
            std::string file;
            if (!vs_fuzz::DecodeInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                      &plan, &file))
                continue;
            // ADD_FAILURE does not end the test, so one broken invariant hides neither the later
            // ones nor the files after it.
            vs_host::RunDocument(
                plan, file, [](bool ok, const char *what, const std::string &detail) {
                    if (!ok) ADD_FAILURE() << "invariant broken: " << what << " " << detail;
                });
            ++replayed;
        }
    }
    // Without this check, two empty folders would pass with nothing replayed.
    EXPECT_GT(replayed, 0u);
}
