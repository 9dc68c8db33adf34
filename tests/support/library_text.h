// The host library's text path as the tests drive it: a letter file
// converted as one document (jobs 1) or in pieces of a chosen size on
// threads, collected in a string.  For the tests that link the library's
// own objects, whose executables give the module the host functions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "converter.h"
#include "pieces.h"
#include "vs_pcl/vs_pcl_host.h"

namespace vs_test {

class StringSink final : public vs_host::ByteSink {
public:
    int Put(const char *data, size_t n) override {
        text.append(data, n);
        return 0;
    }
    std::string text;
};

// The answer of a conversion in pieces, as one conversion would give it.
struct PiecesAnswer {
    int result = VS_PCL_OK;
    std::string text;
};

// A converter on the built module with these settings, and the loose
// header check: what is tested here is the text of what the module takes.
class LibraryText {
public:
    explicit LibraryText(const std::string &encoding, uint32_t bufferKib = 64) {
        std::string error;
        EXPECT_TRUE(vs_host::OpenModule(VS_PCL_MODULE_PATH, &c_.api, &error)) << error;
        EXPECT_TRUE(vs_host_library::ParseEncoding(encoding, &c_.encoding)) << encoding;
        c_.strictHeader = false;
        c_.bufferKib = bufferKib;
    }
    ~LibraryText() { vs_host::CloseModule(&c_.api); }

    // The whole file behind fd as one document.
    std::string Whole(int fd) {
        lseek(fd, 0, SEEK_SET);
        StringSink text;
        vs_pcl_source source{};
        source.kind = VS_PCL_SOURCE_FD;
        source.fd = fd;
        EXPECT_EQ(vs_pcl_convert(&c_, &source, Append, &text), VS_PCL_OK) << c_.message;
        return text.text;
    }

    // The letter behind fd from `start` in pieces of about pieceBytes on
    // `jobs` threads: recognised first, as the library does.
    PiecesAnswer Pieces(int fd, unsigned jobs, size_t pieceBytes, uint64_t start) {
        lseek(fd, static_cast<off_t>(start), SEEK_SET);
        vs_pcl_source source{};
        source.kind = VS_PCL_SOURCE_FD;
        source.fd = fd;
        PiecesAnswer answer;
        answer.result = vs_pcl_detect(&c_, &source);
        if (answer.result != VS_PCL_OK) return answer;
        StringSink sink;
        const vs_host_library::PiecesResult pieces = vs_host_library::ConvertInPieces(
            &c_, fd, start, vs_pcl_body_offset(&c_), jobs, pieceBytes, sink, SIZE_MAX);
        answer.result = pieces.readError != 0                                   ? VS_PCL_IO_ERROR
                        : pieces.outcome == vs_host_library::Outcome::Converted ? VS_PCL_OK
                        : pieces.outcome == vs_host_library::Outcome::NoMemory  ? VS_PCL_NO_MEMORY
                                                                                : VS_PCL_NOT_LETTER;
        answer.text = sink.text;
        return answer;
    }
    std::string Pieces(int fd, unsigned jobs, size_t pieceBytes) {
        const PiecesAnswer answer = Pieces(fd, jobs, pieceBytes, 0);
        EXPECT_EQ(answer.result, VS_PCL_OK) << c_.message;
        return answer.text;
    }

private:
    static int Append(void *context, const char *data, size_t size) {
        static_cast<StringSink *>(context)->text.append(data, size);
        return 0;
    }

    vs_pcl_converter c_;
};

}  // namespace vs_test
