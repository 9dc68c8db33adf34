// Converting one large letter in pieces, cut as host/pieces_cut.h tells:
// the pieces convert on the ordered task pool, each through a converter of
// its own, and their texts joined are the text of the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert_with.h"
#include "converters.h"
#include "pieces_cut.h"
#include "vs_pcl/vs_pcl.h"

namespace pcl2txt {

// Letter files from this size on are worth cutting.
inline constexpr uint64_t kSplitMinBytes = 4u << 20;
// Pieces of about this many body bytes.
inline constexpr size_t kPieceBytes = 256u << 10;

// Converts the letter in the file behind fd, from its offset `start` on
// (read with pread only), to text in `out` on `threads` threads, each piece
// through a converter of its own.  `probe` first judges the whole file.
// Each piece holds `pieceBytes` body bytes or more, up to the next line
// feed that can end one; where there is none, the rest is one piece.  A
// piece's text waits in memory for its turn, but for what a long line adds,
// which waits in a temporary file, so memory stays bounded.  The answer is
// the one conversion of the whole letter would give: a file that is not a
// letter writes no text, a failed read ends the text there (VS_PCL_IO_ERROR),
// as does a failed write of `out` (VS_PCL_STOPPED).
DocumentAnswer ConvertInPieces(Converters &converters, vs_pcl_converter *probe, int fd,
                               unsigned threads, size_t pieceBytes, ByteSink &out,
                               uint64_t start = 0);

}  // namespace pcl2txt
