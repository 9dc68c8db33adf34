// The module's read buffer, option 112, as the host library answers it for
// each document: the caller's choice, else 64 KiB or a smaller document's
// own size, so that a small file costs no larger buffer to clear.  The
// answer is asked from inside the write callback, on the converting thread,
// where the module asked it: of a trace, whose lines fill the output's
// block, and so reach the callback, while the document is still read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host_api.h"
#include "temp_file.h"
#include "vs_pcl/vs_pcl_host.h"

using namespace vs_test;

namespace {

// A letter of exactly `bytes` bytes: lines of text after the header.
std::string LetterOf(size_t bytes) {
    std::string letter = ";1,\n";
    while (letter.size() < bytes) letter += "Dear Sir, your order of March\n";
    letter.resize(bytes);
    return letter;
}

struct Asked {
    uint32_t kib = 0;
    int calls = 0;
};

int AskBufferOption(void *context, const char *, size_t) {
    Asked *asked = static_cast<Asked *>(context);
    uint32_t value = 0, size = sizeof value;
    if (UTGetGlobalOption(VW_OPTION_BUFFER_KIB, &value, &size) == 0) asked->kib = value;
    ++asked->calls;
    return 0;
}

enum class Kind { Path, Descriptor, Memory };

TEST(ReadBuffer, SmallDocumentsGetABufferOfTheirSize) {
    const struct {
        const char *name;
        size_t bytes;
        uint32_t chosen;  // 0: none chosen
        uint32_t expected;
    } kCases[] = {
        {"16 KiB", 16 * 1024, 0, 16},
        {"a byte more than 8 KiB", 8 * 1024 + 1, 0, 9},
        {"just under the default", 64 * 1024 - 1, 0, 64},
        {"larger than the default", 300 * 1024, 0, 64},
        {"chosen, larger than the file", 16 * 1024, 32, 32},
        {"chosen, smaller than the file", 300 * 1024, 2, 2},
    };
    for (const auto &row : kCases) {
        const std::string letter = LetterOf(row.bytes);
        const TempFile file(letter);
        const std::string path = "/proc/self/fd/" + std::to_string(file.fd());
        for (const Kind kind : {Kind::Path, Kind::Descriptor, Kind::Memory}) {
            SCOPED_TRACE(std::string(row.name) + ", source kind " +
                         std::to_string(static_cast<int>(kind)));
            Converter conv;
            if (row.chosen != 0) {
                ASSERT_EQ(vs_pcl_set_buffer_kib(conv.c, row.chosen), VS_PCL_OK);
            }
            const vs_pcl_source source = kind == Kind::Path         ? Path(path.c_str())
                                         : kind == Kind::Descriptor ? Descriptor(file.fd())
                                                                    : Memory(letter);
            Asked asked;
            ASSERT_EQ(vs_pcl_trace(conv.c, &source, AskBufferOption, &asked), VS_PCL_OK)
                << vs_pcl_message(conv.c);
            ASSERT_GT(asked.calls, 0);
            EXPECT_EQ(asked.kib, row.expected);
        }
    }
}

// Outside a conversion no option has a value.
TEST(ReadBuffer, NoAnswerOutsideAConversion) {
    uint32_t value = 0, size = sizeof value;
    EXPECT_NE(UTGetGlobalOption(VW_OPTION_BUFFER_KIB, &value, &size), 0);
}

}  // namespace
