// No fork on Windows: a body cannot run in a copy of the test's process.
#include "limited_child.h"

namespace vs_test {

std::optional<int> InLimitedChild(uint64_t, int (*)()) { return std::nullopt; }

}  // namespace vs_test
