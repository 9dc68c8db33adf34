// The progress line.
#include "progress.h"

#include <cmath>
#include <cstdio>

#include "full_io.h"
#include "process_system.h"
#include "quote.h"

namespace pcl2txt {

using vs_host::WriteAll;

namespace {

// "0:07", "12:30", "1:02:03".
std::string AsClock(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// The line's words for `done` of `total` after `seconds`, without the
// name: "1200/5000 (24%), 310/s, 0:12 left".
std::string ProgressWords(size_t done, size_t total, double seconds) {
    std::string words = std::to_string(done) + "/" + std::to_string(total);
    if (total != 0) words += " (" + std::to_string(done * 100 / total) + "%)";
    if (seconds > 0 && done != 0) {
        const double rate = static_cast<double>(done) / seconds;
        words += ", " + std::to_string(std::lround(rate)) + "/s";
        words += ", " + AsClock(static_cast<double>(total - done) / rate) + " left";
    }
    return words;
}

}  // namespace

Progress::Progress(size_t total, bool textToStdout)
    : total_(total), shown_(total >= 20 && IsTerminal(2) && !(textToStdout && IsTerminal(1))) {}

void Progress::Step(const std::string &input) {
    ++done_;
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - drawn_ < kRedrawEvery) return;
    drawn_ = now;
    // Quoted: an escape sequence in a name would otherwise drive the terminal.
    const std::string name = QuotedName(input);
    // One screen line: a line that wraps could not be erased.
    const size_t width = TerminalColumns(2);
    const size_t columns = width > 0 ? width : 80;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = "\rpcl2txt: " + ProgressWords(done_, total_, seconds) + " ";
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
