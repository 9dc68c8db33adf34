// The progress line of a long batch on a terminal, on standard error:
// "pcl2txt: 1200/5000 (24%), 310/s, 0:12 left NAME", redrawn at most ten
// times a second and erased before anything else is written there.  The
// line goes at the end, as the summary that follows says it all.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace pcl2txt {

class Progress {
public:
    // Shown for 20 inputs or more when standard error is a terminal, and
    // the text does not go to that terminal too.
    Progress(size_t total, bool textToStdout);

    // One more input done; `input` is the one just finished.
    void Step(const std::string &input);
    // Whether the line is shown at all: a caller may then skip making names.
    bool shown() const { return shown_; }
    // Erases the line, if shown, so that a message can follow.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    // Redraws of more than ten a second flicker, and cost a 100,000-file
    // run megabytes of terminal output.
    static constexpr Clock::duration kRedrawEvery = std::chrono::milliseconds(100);
    size_t total_;
    size_t done_ = 0;
    bool shown_;
    bool onScreen_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point drawn_ = start_;
};

}  // namespace pcl2txt
