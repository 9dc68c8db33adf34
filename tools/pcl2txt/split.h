// One large letter on several threads: its body cut into pieces (see
// pieces.h), each converted by the module as a letter of its own on the
// ordered job pool, whose output is the same text as one conversion of the
// whole letter gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert.h"

namespace pcl2txt {

using namespace vs_host_library;  // until the tool moves onto the C API

// Letter files from this size on are worth cutting.
inline constexpr uint64_t kSplitMinBytes = 4u << 20;
// Pieces of about this many body bytes.
inline constexpr size_t kPieceBytes = 256u << 10;

struct SplitResult {
    Outcome outcome = Outcome::Converted;
    int readError = 0;  // errno of a failed read, 0 if none
};

// Converts the letter in the file behind fd, from its offset `start` on
// (read with pread only), to text in `out` on `jobs` threads.  Each piece holds `pieceBytes` body
// bytes or more, up to the next line feed that can end one; where there is none, the rest is one
// piece.  A piece's text waits in memory for its turn, but for what a long line adds, which waits
// in a temporary file, so memory stays bounded.  A file the module does not take gives NotLetter
// and no text; a failed read ends the text there, as it ends one conversion.
SplitResult ConvertInPieces(const ModuleApi &api, int fd, Encoding encoding, unsigned jobs,
                            size_t pieceBytes, Output &out, uint64_t start = 0);

}  // namespace pcl2txt
