// The progress line of a long batch on a terminal: "pcl2txt: 11/21 NAME"
// on standard error, erased before anything else is written there.
#pragma once

#include <cstddef>
#include <string>

namespace pcl2txt {

class Progress {
public:
    // Shown for 20 inputs or more when standard error is a terminal, and
    // the text does not go to that terminal too.
    Progress(size_t total, bool textToStdout);

    // One more input done; `input` is the one just finished, its name
    // quoted as messages quote it.
    void Step(const std::string &input);
    // Whether the line is shown at all: a caller may then skip making names.
    bool shown() const { return shown_; }
    // Erases the line, if shown, so that a message can follow.
    void Clear();

private:
    size_t total_;
    size_t done_ = 0;
    bool shown_;
    bool onScreen_ = false;
};

}  // namespace pcl2txt
