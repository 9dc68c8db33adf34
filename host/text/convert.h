// One document through the module: the host's per-document sequence, with
// So routines that write text, trace every call, or only recognise.
#pragma once

#include <string>

#include "code_page.h"
#include "module_loader.h"
#include "output.h"
#include "vs_pcl/vs_pcl_host.h"

namespace vs_host_library {

using vs_host::ModuleApi;

enum class Mode { Text, Detect, Trace };

// The text routines write a character's byte as it stands into windows of
// the output block of this size, and put a window through the code page as
// it closes; a window's bytes are held on the stack meanwhile, so it is
// small enough for the stack of any host.
constexpr size_t kTextWindow = 8 * 1024;

// LooseHeader: the module took the file, the caller's header check did not.
enum class Outcome { Converted, NotLetter, LooseHeader, NoMemory };

// The host API's extended result for an outcome (vs_pcl_host.h).
int OutcomeResult(Outcome outcome);

struct DocumentResult {
    Outcome outcome = Outcome::Converted;
    std::string formatName;  // from FileInfo, after the open
    uint32_t bodyStart = 0;  // a letter's first body byte, after the open
};

// Runs alloc, local up, open, section and read, then close, local down and
// free, writing to `out` as the mode asks.  Detect stops after the open, and
// so does a letter whose header the caller did not accept; a conversion
// stops at the line end after a write of `out` has failed.
DocumentResult ConvertDocument(const ModuleApi &api, VwHostFile *file, Mode mode, Encoding encoding,
                               bool headerAccepted, Output &out);

}  // namespace vs_host_library
