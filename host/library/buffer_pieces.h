// A large letter converted into one block in pieces, on several threads at
// once: cut as host/pieces_cut.h tells, each piece converted into a block
// of its own, the blocks joined in order.
#pragma once

#include <cstdint>

#include "convert.h"
#include "converter.h"
#include "sinks.h"

namespace vs_host_library {

// Letters from this size on are worth cutting: below it, starting threads
// and joining blocks save little.
inline constexpr uint64_t kPiecesMinBytes = 4u << 20;

// The threads `jobs` asks for: 0 is one per CPU the process may run on; at
// most kMostJobs.
inline constexpr unsigned kMostJobs = 64;
unsigned ThreadsFor(unsigned jobs);

// How the conversion in pieces went: the answer of the first piece, in
// order, that did not convert in full, as one conversion of the whole
// would have ended there.
struct PiecesResult {
    Outcome outcome = Outcome::Converted;
    int readError = 0;   // errno of a failed read of the source
    int writeError = 0;  // errno of a block that could not grow
};

// Converts the letter in the file behind fd, which begins at `start` and
// whose body begins `bodyStart` bytes after, on up to `threads` threads
// (the calling one among them), with c's settings.  The text goes to
// `out`, in full only when the result is Converted with no error.
PiecesResult ConvertInPieces(const vs_pcl_converter *c, int fd, uint64_t start, uint64_t bodyStart,
                             unsigned threads, BufferSink &out);

}  // namespace vs_host_library
