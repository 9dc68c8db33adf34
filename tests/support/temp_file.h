// A file on disk for tests that need a real descriptor: it holds the given
// bytes, its descriptor stands at offset 0, and it has no name, so nothing
// is left behind however the test ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class TempFile {
public:
    explicit TempFile(const std::string &bytes) {
        std::FILE *f = std::tmpfile();
        fd_ = dup(fileno(f));
        std::fclose(f);
        EXPECT_EQ(pwrite(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    ~TempFile() { close(fd_); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};
