// File names as messages show them.  A name is printed as it stands when
// it holds only characters that cannot mislead a reader; otherwise it is
// quoted as a shell would read it back, and control bytes are written as
// $'\n'-style escapes, so that a newline or an escape sequence in a name
// can neither forge a line of output nor drive the terminal.
#pragma once

#include <string>

namespace pcl2txt {

std::string QuotedName(const std::string &name);

// A line for standard error about the file `name`: "pcl2txt: NAME: CAUSE".
std::string Message(const std::string &name, const std::string &cause);

}  // namespace pcl2txt
