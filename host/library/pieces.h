// Converting one large letter in pieces on several threads, its text
// streamed to the destination in order as it is made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert.h"
#include "converter.h"
#include "host_files.h"

namespace vs_host_library {

// Letters from this size on are cut: on smaller ones, starting threads
// would eat much of what the pieces save.
inline constexpr uint64_t kPiecesMinBytes = 4u << 20;
// Body bytes a piece holds at least: large enough that its header and the
// module's set-up cost nothing beside it, small enough that a letter of a
// few MiB still gives every thread work and little text waits.
inline constexpr size_t kPieceBytes = 256u << 10;
inline constexpr unsigned kMostJobs = 64;

// The threads to convert the document behind `file` (null: not a file the
// pieces can read) on, as the converter's `jobs` allow (0: one per CPU the
// process may run on; at most kMostJobs): 1 for a document too small to be
// worth cutting.
unsigned PieceThreads(unsigned jobs, const vs_host::FdFile *file);

// How the pieces went, as one conversion of the whole would have ended: the
// outcome and read error of the first piece, in order, that did not
// convert in full.  A failed write is the destination's to tell.
struct PiecesResult {
    Outcome outcome = Outcome::Converted;
    int readError = 0;  // errno of a failed read of the source
};

// Converts the letter in the file behind fd, which begins at `start` and
// whose body begins `bodyStart` bytes after (the letter recognised by the
// caller), on up to `threads` threads (the calling one among them), with
// c's settings, in pieces of some `pieceBytes` body bytes each.  The text
// goes to `out` in order, in writes of at most `mostAtOnce` bytes, from a
// writer thread of its own (or, where that cannot start or the address
// space is limited, from the piece whose turn it is); each piece holds up
// to three times `pieceBytes` of text until it has ended and its turn has
// come, writing the rest straight out at its turn, and at most two pieces
// a thread are under way.
PiecesResult ConvertInPieces(const vs_pcl_converter *c, int fd, uint64_t start, uint64_t bodyStart,
                             unsigned threads, size_t pieceBytes, ByteSink &out, size_t mostAtOnce);

}  // namespace vs_host_library
