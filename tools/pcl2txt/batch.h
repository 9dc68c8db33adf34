// The documents of one run: each input converted, traced or detected into
// its output, several at a time, with messages and the summary in input
// order.
#pragma once

#include <string>
#include <vector>

#include "converters.h"
#include "options.h"

namespace pcl2txt {

struct Document {
    std::string input;   // "-" is standard input
    std::string output;  // empty: the shared standard output
};

// One document per input.  Refuses, before anything is written, a command line
// that cannot work, and any output that is the same file as an input; false
// with the complaint in `error`.
bool PlanDocuments(const Options &opts, std::vector<Document> *documents, std::string *error);

// Runs the documents; the exit status.
int RunDocuments(Converters &converters, const Options &opts,
                 const std::vector<Document> &documents);

}  // namespace pcl2txt
