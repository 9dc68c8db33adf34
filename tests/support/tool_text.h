// pcl2txt's text path as the tests drive it: a letter file converted as one
// document (what -j 1 does) or in pieces on threads, collected in a string.
// For the tests that link the tool's sources.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "convert.h"
#include "host_files.h"
#include "split.h"

namespace vs_test {

class StringSink final : public vs_host_library::ByteSink {
public:
    int Put(const char *data, size_t n) override {
        text.append(data, n);
        return 0;
    }
    std::string text;
};

// The whole letter behind fd as one document.
inline std::string ConvertWhole(const vs_host::ModuleApi &api, int fd, vs_host_library::Encoding encoding) {
    vs_host::FdFile file;
    lseek(fd, 0, SEEK_SET);
    vs_host::InitFdFile(&file, fd);
    StringSink text;
    vs_host_library::Output out(text);
    EXPECT_EQ(ConvertDocument(api, &file.ops, vs_host_library::Mode::Text, encoding, true, out).outcome,
              vs_host_library::Outcome::Converted);
    out.Flush();
    return text.text;
}

// The letter behind fd in pieces of about pieceBytes on `jobs` threads.
inline std::string ConvertPieces(const vs_host::ModuleApi &api, int fd, vs_host_library::Encoding encoding,
                                 unsigned jobs, size_t pieceBytes) {
    StringSink text;
    vs_host_library::Output out(text);
    const pcl2txt::SplitResult result = pcl2txt::ConvertInPieces(api, fd, encoding, jobs, pieceBytes, out);
    EXPECT_EQ(result.outcome, vs_host_library::Outcome::Converted);
    EXPECT_EQ(result.readError, 0);
    out.Flush();
    return text.text;
}

}  // namespace vs_test
