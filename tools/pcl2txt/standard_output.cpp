// Checked writes of pcl2txt's own text to standard output.
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "options.h"

namespace pcl2txt {

int Flushed() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    std::fprintf(stderr, "pcl2txt: standard output: cannot write: %s\n", std::strerror(errno));
    return kExitIoError;
}

int PrintText(const char *text) {
    std::fputs(text, stdout);
    return Flushed();
}

}  // namespace pcl2txt
