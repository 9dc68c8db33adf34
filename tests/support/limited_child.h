// A test body run in a child process whose address space is bounded, for
// what must fail for want of memory without touching the test's own
// process (limited_child_posix.cpp; Windows has no fork:
// limited_child_windows.cpp).
#pragma once

#include <cstdint>
#include <optional>

namespace vs_test {

// Runs `body` in a child limited to `bytes` of address space and answers
// the status it exited with (-1 when it did not exit), or nothing where
// the platform cannot run a body so.
std::optional<int> InLimitedChild(uint64_t bytes, int (*body)());

}  // namespace vs_test
