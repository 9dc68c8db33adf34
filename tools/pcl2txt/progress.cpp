// The progress line.
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "full_io.h"
#include "quote.h"

namespace pcl2txt {

using vs_host::WriteAll;

Progress::Progress(size_t total, bool textToStdout)
    : total_(total), shown_(total >= 20 && isatty(2) && !(textToStdout && isatty(1))) {}

void Progress::Step(const std::string &input) {
    ++done_;
    if (!shown_) return;
    // Quoted: an escape sequence in a name would otherwise drive the terminal.
    const std::string name = QuotedName(input);
    // One screen line: a line that wraps could not be erased.
    struct winsize size {};
    const size_t columns = ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    std::string line = "\rpcl2txt: " + std::to_string(done_) + "/" + std::to_string(total_) + " ";
    const size_t room = columns > line.size() ? columns - line.size() : 0;
    line +=
        name.size() <= room ? name : "..." + name.substr(name.size() - (room > 3 ? room - 3 : 0));
    line += "\033[K";
    WriteAll(2, line.data(), line.size());
    onScreen_ = true;
}

void Progress::Clear() {
    if (!onScreen_) return;
    WriteAll(2, "\r\033[K", 4);
    onScreen_ = false;
}

}  // namespace pcl2txt
