// Planning a run: its documents from the command line (folders walked with
// -r), and the refusals that come before anything is written.
#pragma once

#include <string>

#include "documents.h"
#include "options.h"

namespace pcl2txt {

// Fills `documents`.  Refuses a command line that cannot work, two inputs
// that would write one output, and any output that is the same file as an
// input; false with the complaint in `error`.
bool PlanDocuments(const Options &opts, DocumentList *documents, std::string *error);

}  // namespace pcl2txt
