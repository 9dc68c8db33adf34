// Planning a run: its documents from the command line (folders walked with
// -r), and the refusals that come before anything is written.
#pragma once

#include <functional>
#include <string>

#include "documents.h"
#include "options.h"

namespace pcl2txt {

// Decodes an archive member's name written on DOS (its bytes' code page).
using NameDecoder = std::function<std::string(const std::string &bytes)>;

// Fills `documents`, `decode` giving the names of members from DOS.
// Refuses a command line that cannot work and any output that is the same
// file as an input; false with the complaint in `error`.  Inputs that would
// write one output are marked, to be refused each on its own.
bool PlanDocuments(const Options &opts, const NameDecoder &decode, DocumentList *documents,
                   std::string *error);

}  // namespace pcl2txt
