// pcl2txt's text path as the tests drive it: a letter file converted as one
// document (what -j 1 does) or in pieces on threads, through the tool's
// converters on libvs_pcl_host, collected in a string.  For the tests that
// link the tool's objects.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "convert_with.h"
#include "converters.h"
#include "pieces.h"

namespace vs_test {

class StringSink final : public vs_host::ByteSink {
public:
    int Put(const char *data, size_t n) override {
        text.append(data, n);
        return 0;
    }
    std::string text;
};

// The converters of a run with these settings, on the built module, and
// with --loose: what is tested here is the text of what the module takes.
class ToolConverters {
public:
    explicit ToolConverters(const std::string &encoding, long bufferKib = 64) {
        opts_.modulePath = VS_PCL_MODULE_PATH;
        opts_.loose = true;
        opts_.encoding = encoding;
        opts_.bufferKib = bufferKib;
        converters_ = std::make_unique<pcl2txt::Converters>(opts_);
        std::string message;
        pcl2txt::ExitStatus status;
        opened_ = converters_->Open(&message, &status);
        EXPECT_TRUE(opened_) << message;
    }

    // The whole file behind fd as one document.
    std::string Whole(int fd) {
        lseek(fd, 0, SEEK_SET);
        StringSink text;
        const pcl2txt::Converters::Lease c = converters_->Take();
        vs_pcl_source source{};
        source.kind = VS_PCL_SOURCE_FD;
        source.fd = fd;
        EXPECT_EQ(ConvertWith(c.get(), source, pcl2txt::Mode::Text, text).result, VS_PCL_OK);
        return text.text;
    }

    // The letter behind fd from `start` in pieces of about pieceBytes on
    // `jobs` threads, and the answer.
    pcl2txt::DocumentAnswer Pieces(int fd, unsigned jobs, size_t pieceBytes, std::string *text,
                                   uint64_t start = 0) {
        StringSink sink;
        const pcl2txt::Converters::Lease probe = converters_->Take();
        pcl2txt::DocumentAnswer answer =
            ConvertInPieces(*converters_, probe.get(), fd, jobs, pieceBytes, sink, start);
        *text = sink.text;
        return answer;
    }
    std::string Pieces(int fd, unsigned jobs, size_t pieceBytes) {
        std::string text;
        const pcl2txt::DocumentAnswer answer = Pieces(fd, jobs, pieceBytes, &text);
        EXPECT_EQ(answer.result, VS_PCL_OK) << answer.message;
        return text;
    }

private:
    pcl2txt::Options opts_;
    std::unique_ptr<pcl2txt::Converters> converters_;
    bool opened_ = false;
};

}  // namespace vs_test
