// Scratch files on POSIX: a temporary file unlinked at once, pwrite.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "scratch_file.h"

namespace vs_test {

int UnnamedFile() {
    std::string path = "/tmp/vs_pcl_test_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

bool WriteAt(int fd, const void *data, size_t size, int64_t offset) {
    return pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

}  // namespace vs_test
