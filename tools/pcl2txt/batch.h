// The documents of one run: each input converted, traced or detected into
// its output, several at a time, with messages and the summary in input
// order.
#pragma once

#include <string>
#include <vector>

#include "converters.h"
#include "options.h"

namespace pcl2txt {

struct Job {
    std::string input;   // "-" is standard input
    std::string output;  // empty: the shared standard output
};

// One job per input.  Refuses, before anything is written, a command line
// that cannot work, and any output that is the same file as an input; false
// with the complaint in `error`.
bool PlanJobs(const Options &opts, std::vector<Job> *jobs, std::string *error);

// Runs the jobs; the exit status.
int RunJobs(Converters &converters, const Options &opts, const std::vector<Job> &jobs);

}  // namespace pcl2txt
