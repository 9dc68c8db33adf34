// A large letter converted into one block in pieces, on several threads at
// once: cut as host/pieces_cut.h tells, each piece converted into a block
// of its own, the blocks joined in order.
#pragma once

#include <cstdint>

#include "convert.h"
#include "converter.h"
#include "host_files.h"
#include "sinks.h"

namespace vs_host_library {

// The threads to convert the document behind `file` (null: not a
// descriptor's) on, as the converter's `jobs` allow (0: one per CPU the
// process may run on; at most 64): 1 for a document too small to be worth
// cutting, whose pieces would save less than starting threads costs.
unsigned PieceThreads(unsigned jobs, const vs_host::FdFile *file);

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
