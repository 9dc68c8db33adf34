// The host file that shows one piece of a large letter to the module as a
// letter of its own.
#include "piece_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "full_io.h"
#include "host_files.h"

namespace vs_host {

namespace {

PieceFile *AsPiece(VwHostFile *file) { return reinterpret_cast<PieceFile *>(file); }

int32_t PieceRead(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    PieceFile *p = AsPiece(file);
    // After a failure, at once: the module asks again for every byte it
    // misses, and each failed read of a bad sector is slow.
    if (p->error != 0) return 1;
    char *to = static_cast<char *>(buffer);
    uint32_t done = 0;
    if (p->position < p->prefixSize) {
        done = static_cast<uint32_t>(std::min<uint64_t>(size, p->prefixSize - p->position));
        std::memcpy(to, p->prefix + p->position, done);
    }
    while (done < size) {
        const uint64_t at = p->begin + (p->position + done - p->prefixSize);
        if (at >= p->end) break;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, p->end - at));
        const ssize_t n = ReadAt(p->fd, to + done, want, at);
        if (n < 0) {
            p->error = errno;
            return 1;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    p->position += done;
    *count = done;
    return 0;
}

int32_t PieceSeek64(VwHostFile *file, int32_t origin, int64_t offset) {
    PieceFile *p = AsPiece(file);
    int64_t base = 0;
    if (origin == VW_SEEK_END) {
        uint64_t end = p->end;
        if (end == PieceFile::kToEnd) {
            struct stat st;
            if (fstat(p->fd, &st) != 0) {
                p->error = errno;
                return 1;
            }
            end = static_cast<uint64_t>(st.st_size);
        }
        base = static_cast<int64_t>(p->prefixSize + (end > p->begin ? end - p->begin : 0));
    }
    if (base + offset < 0) return 1;
    p->position = static_cast<uint64_t>(base + offset);
    return 0;
}

int32_t PieceSeek(VwHostFile *file, int32_t origin, uint32_t offset) {
    return PieceSeek64(file, origin, SeekOffset(origin, offset));
}

int32_t PieceTell64(VwHostFile *file, int64_t *position) {
    *position = static_cast<int64_t>(AsPiece(file)->position);
    return 0;
}

// As every host file tells past 4 GiB, so that a letter's verdict does not
// depend on whether it is cut into pieces.
int32_t PieceTell(VwHostFile *file, uint32_t *position) {
    *position = TellPosition(AsPiece(file)->position);
    return 0;
}

int32_t PieceQuery(VwHostFile *, int32_t code, uintptr_t) {
    return code == VW_QUERY_SEEK64 ? 0 : 1;
}

}  // namespace

void InitPieceFile(PieceFile *file, int fd, const char *prefix, uint64_t begin, uint64_t end) {
    file->ops = {nullptr,    PieceRead, nullptr,     PieceSeek,  PieceTell,
                 PieceQuery, nullptr,   PieceSeek64, PieceTell64};
    file->fd = fd;
    file->prefix = prefix;
    file->prefixSize = std::strlen(prefix);
    file->begin = begin;
    file->end = end;
    file->position = 0;
    file->error = 0;
}

}  // namespace vs_host
