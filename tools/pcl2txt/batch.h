// The documents of one run: each input converted, traced or detected into
// its output, several at a time, with messages and the summary in input
// order.
#pragma once

#include <string>
#include <vector>

#include "converters.h"
#include "documents.h"
#include "options.h"

namespace pcl2txt {

// Runs the documents; the exit status.
int RunDocuments(Converters &converters, const Options &opts, const DocumentList &documents);

}  // namespace pcl2txt
