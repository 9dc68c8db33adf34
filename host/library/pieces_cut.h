// Cutting one large letter into pieces that convert as letters of their
// own.
//
// A line feed ends a line unless a dot command takes it: a '.' that opens a
// dot command takes the two bytes after it, whatever they are, so only a
// line feed one or two bytes after a '.' can be swallowed.  A line feed
// whose two preceding body bytes are not '.' therefore always ends a line,
// and after a line end the conversion stands as at the start of a read:
// nothing counted, no tag matched, no text seen.  The body after such a
// line feed, behind a header line of its own, converts to exactly the text
// that the whole letter gives from there on; the piece before it ends with
// that line end, so its closing at the end of the data adds no text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vs_host {

// The header line that stands before every piece but the first.
inline constexpr char kPieceHeader[] = ";1,\n";

// The first line feed in bytes[from, size) that surely ends a line, its
// two preceding bytes being bytes[from - 2] onward (from >= 2, and those
// bytes belong to the body).  Returns the offset just past it, or 0.
size_t FindCut(const uint8_t *bytes, size_t size, size_t from);

// Where the next piece can begin in the file behind fd: just past the
// first line feed at or after `from` that surely ends a line and has at
// least one byte after it (from - 2 onward must be body).  0 when there is
// none before the end of the file or the file cannot be read; *scanned
// then holds the offset where the search stopped.
uint64_t NextCut(int fd, uint64_t from, uint64_t *scanned);

}  // namespace vs_host
