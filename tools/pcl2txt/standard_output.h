// Writes of pcl2txt's own text (--help, --version, --info) to standard
// output, checked: the text must have reached it.
#pragma once

#include <string>

namespace pcl2txt {

// The line for standard error when a write to standard output failed with
// errno `error`.
std::string StandardOutputFailed(int error);

// Writes text to standard output; the exit status, 2 when the write failed.
int PrintText(const char *text);
// What was printed so far reached standard output: the exit status, as
// above, with the message on standard error when it did not.
int Flushed();

}  // namespace pcl2txt
