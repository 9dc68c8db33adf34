// The host's files: VwHostFile tables over a file descriptor and over bytes
// in memory.
#pragma once

#include <cstdint>

#include "vs_pcl/vs_pcl.h"

namespace vs_host {

// A file the host opened; seek64/tell64 offered, query 24 answered 0.  The
// file is the descriptor's bytes from offset `start` on, so that a standard
// input another reader has consumed in part begins where that reader left
// it.  The descriptor stays the caller's, but its offset is this file's
// alone: the file keeps its own record of where it stands once a read or
// seek has placed it, so that a tell costs no system call, and from then on
// does not see the offset moved by anyone else.
//
// `size`, when not -1, is where the file ends for a seek from the end: the
// size fstat gave, or the bytes spooled, which the host trusts over what
// lseek says (a folder's end lies at 2^63 - 1 on some file systems).
struct FdFile {
    VwHostFile ops;
    int fd;
    int error;         // errno of the last failed operation, 0 if none
    int64_t start;     // the descriptor's offset that is the file's position 0
    int64_t position;  // within the file, or -1 until known
    int64_t size;      // within the file, or -1: ask lseek
    // A read has failed: every later read fails at once, with no system
    // call.  The module asks again for each byte it misses, and on a disk
    // each failed read of a bad sector takes its own long while.
    bool readFailed;
};
void InitFdFile(FdFile *file, int fd, int64_t start = 0, int64_t size = -1);

// Bytes in memory, not copied: they must outlive the file.
struct MemoryFile {
    VwHostFile ops;
    const uint8_t *data;
    uint64_t size;
    uint64_t position;
};
void InitMemoryFile(MemoryFile *file, const void *data, uint64_t size);

// The 32-bit seek's offset as a 64-bit one: from the end it reads as signed
// (0, or back from the end), from the start as unsigned.
inline int64_t SeekOffset(int32_t origin, uint32_t offset) {
    return origin == VW_SEEK_END ? int64_t{static_cast<int32_t>(offset)} : int64_t{offset};
}

// A position as the 32-bit tell reports it, in every host file: one past
// 4 GiB - 1 reports 4 GiB - 1.  The module learns a file's size from that
// tell and only bounds its header scan with it, then reads on through the
// 64-bit pair, so a letter of 4 GiB or more still shows its header and body
// within the size and converts to its end; a wrapped size (2 for a file of
// 4 GiB + 2 bytes) would make it no letter at all.
inline uint32_t TellPosition(uint64_t position) {
    return position < UINT32_MAX ? static_cast<uint32_t>(position) : UINT32_MAX;
}

}  // namespace vs_host
