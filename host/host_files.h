// The host's files: VwHostFile tables over a file descriptor and over bytes
// in memory.
#pragma once

#include <cstdint>

#include "vs_pcl/vs_pcl.h"

namespace vs_host {

// A file the host opened; seek64/tell64 offered, query 24 answered 0.  The
// descriptor stays the caller's, but its offset is this file's alone: the
// file keeps its own record of where it stands once a read or seek has
// placed it, so that a tell costs no system call, and from then on does
// not see the offset moved by anyone else.
struct FdFile {
    VwHostFile ops;
    int fd;
    int error;         // errno of the last failed operation, 0 if none
    int64_t position;  // the descriptor's offset, or -1 until known
};
void InitFdFile(FdFile *file, int fd);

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
int64_t SeekOffset(int32_t origin, uint32_t offset);

}  // namespace vs_host
