// Checked writes of pcl2txt's own text to standard output.
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "options.h"

namespace pcl2txt {

std::string StandardOutputFailed(int error) {
    return std::string("pcl2txt: standard output: cannot write: ") + std::strerror(error) + "\n";
}

int Flushed() {
    // fflush brings out a failure of text still buffered; ferror remembers one from an earlier
    // write, which a later flush may not report.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    std::fputs(StandardOutputFailed(errno).c_str(), stderr);
    return kExitIoError;
}

int PrintText(const char *text) {
    // The result can be ignored: a failure sets the stream's error flag, which Flushed checks.
    std::fputs(text, stdout);
    return Flushed();
}

}  // namespace pcl2txt
