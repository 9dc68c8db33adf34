// One large letter on several threads: its body cut into pieces (see
// pieces.h), each converted by the module as a letter of its own on the
// ordered job pool, whose output is the same text as one conversion of the
// whole letter gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert_with.h"
#include "converters.h"

namespace pcl2txt {

// Letter files from this size on are worth cutting.
inline constexpr uint64_t kSplitMinBytes = 4u << 20;
// Pieces of about this many body bytes.
inline constexpr size_t kPieceBytes = 256u << 10;

// Converts the letter in the file behind fd, from its offset `start` on
// (read with pread only), to text in `out` on `jobs` threads, each piece
// through a converter of its own.  `probe` first judges the whole file.
// Each piece holds `pieceBytes` body bytes or more, up to the next line
// feed that can end one; where there is none, the rest is one piece.  A
// piece's text waits in memory for its turn, but for what a long line adds,
// which waits in a temporary file, so memory stays bounded.  The answer is
// the one conversion of the whole letter would give: a file that is not a
// letter writes no text, a failed read ends the text there (VS_PCL_IO_ERROR),
// as does a failed write of `out` (VS_PCL_STOPPED).
DocumentAnswer ConvertInPieces(Converters &converters, vs_pcl_converter *probe, int fd,
                               unsigned jobs, size_t pieceBytes, ByteSink &out, uint64_t start = 0);

}  // namespace pcl2txt
