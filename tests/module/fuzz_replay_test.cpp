// Replays the fuzzer's seed corpus and every input it ever found, under the
// same invariants, in the normal test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "document.h"
#include "plan_decoder.h"

namespace fs = std::filesystem;

TEST(FuzzReplay, CorpusAndRegressionsKeepEveryInvariant) {
    size_t replayed = 0;
    for (const char *dir : {VS_PCL_FUZZ_DIR "/corpus", VS_PCL_FUZZ_DIR "/regressions"}) {
        for (const auto &entry : fs::directory_iterator(dir)) {
            // directory_iterator does not descend, so an input placed in a subdirectory would not
            // be replayed.
            if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            vs_test::DocumentPlan plan;
            std::string file;
            // An input the decoder turns down yields no document to run; it is passed over and
            // does not count as replayed.
            if (!vs_fuzz::DecodeInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                      &plan, &file))
                continue;
            vs_test::RunDocument(plan, file, &vs_test::ExpectHolds);
            ++replayed;
        }
    }
    // Without this count the test would pass having checked nothing, for instance with both
    // directories empty or with the decoder turning down each input.
    EXPECT_GT(replayed, 0u);
}
