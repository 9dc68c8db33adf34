// Files on disk for tests that need a real descriptor, made the platform's
// way (scratch_file_posix.cpp, scratch_file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vs_test {

// A new, empty file open for reading and writing, at offset 0, that loses
// its name by the time it is closed, so that nothing is left behind however
// the test ends; -1 with errno when none can be made.
int UnnamedFile();

// Writes all `size` bytes at `offset`, leaving the descriptor's offset
// where it was not promised; false with errno on failure.
bool WriteAt(int fd, const void *data, size_t size, int64_t offset);

}  // namespace vs_test
