// Fills the stack below the caller with a pattern, so that a word the next
// call reads without having written it holds the pattern, not a lucky 0.
#pragma once

namespace vs_test {

// Call it at the depth of the call under test, right before that call.
void FillStackBelow();

}  // namespace vs_test
