// What became of one document, as the run reports it: its exit status,
// its message, a failed write; and the words of the run's summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_sink.h"
#include "input.h"
#include "options.h"
#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

using vs_host::ByteSink;

struct DocumentVerdict {
    ExitStatus status = kExitOk;
    std::string message;  // for standard error, already prefixed
    int writeError = 0;   // errno of a failed write of the output
    bool kept = false;    // its output stood already, and was left (--skip-existing)
    // For the manifest: a loose header, the reason without the name, the
    // bytes of text written, and the bytes read with their digest where
    // they could be read again.
    bool looseHeader = false;
    std::string reason;
    uint64_t bytesOut = 0;
    bool read = false;
    uint64_t bytesIn = 0;
    std::string sha256;
};

// A document that failed, with its message for standard error.
DocumentVerdict Failed(std::string message);
// A document whose input could not be opened, for the reason `error`.
DocumentVerdict OpenFailed(const Options &opts, const std::string &name, int error);

// Converts (or traces, or detects) the document behind `input`, named
// `name`, into `out`, and judges it: not a letter, a read error, a write
// error, with the message a person reads.  A large one converts in pieces
// on the threads the converter allows.
DocumentVerdict ConvertJudged(vs_pcl_converter *converter, const Options &opts,
                              const std::string &name, const Input &input, ByteSink &out);

// The run's last line: "pcl2txt: 3 converted, 1 not a letter, 0 failed",
// with the outputs --skip-existing kept (when `keeping`) and the links or
// special files a walk skipped.
std::string Summary(Mode mode, size_t converted, size_t notLetters, size_t failed, bool keeping,
                    size_t kept, size_t skipped);

}  // namespace pcl2txt
