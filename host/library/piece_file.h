// One piece of a large letter, cut where pieces_cut.h finds, as a host
// file the module reads.
#pragma once

#include <cstdint>

#include "vs_pcl/vs_pcl.h"

namespace vs_host {

// One piece as a host file: the header line `prefix` (empty for the first
// piece, which keeps the letter's own header) followed by the bytes
// [begin, end) of the file behind fd, read with pread so that pieces of
// one descriptor can be read on several threads at once.  end may be
// kToEnd, the end of the file.
struct PieceFile {
    static constexpr uint64_t kToEnd = UINT64_MAX;

    VwHostFile ops;
    int fd;
    const char *prefix;
    uint64_t prefixSize;
    uint64_t begin;
    uint64_t end;
    uint64_t position;  // within the piece, the prefix included
    int error;          // errno of the last failed operation, 0 if none
};
void InitPieceFile(PieceFile *file, int fd, const char *prefix, uint64_t begin, uint64_t end);

}  // namespace vs_host
