// The host's file objects.
#include "host_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vs_host {

namespace {

// Fills operation tables whose functions cast the VwHostFile pointer back to the object around it,
// which needs ops to stay the first member. The 32-bit seeks widen their offset and call the
// 64-bit ones, while the 32-bit tells clamp what they report. For a descriptor the recorded
// position ties the calls together: a read advances it once known, a seek sets it, a failed seek
// forgets it, and the next tell asks the system again.
FdFile *AsFd(VwHostFile *file) { return reinterpret_cast<FdFile *>(file); }

int32_t FdRead(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    FdFile *f = AsFd(file);
    if (f->readFailed) return 1;
    uint32_t done = 0;
    int32_t result = 0;
    // A pipe may give less than asked, so reading goes on until the buffer is full or the file
    // ends; a successful short count therefore means the end.
    while (done < size) {
        const ssize_t n = ::read(f->fd, static_cast<char *>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            f->error = errno;
            f->readFailed = true;
            result = 1;
            break;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    // A failed read moves nothing; the bytes before it did.
    if (f->position >= 0) f->position += done;
    if (result == 0) *count = done;
    return result;
}

int32_t FdSeek64(VwHostFile *file, int32_t origin, int64_t offset) {
    FdFile *f = AsFd(file);
    off_t at = -1;
    if (origin == VW_SEEK_END && f->size >= 0) {
        // Both bounds are checked before adding, so the sum cannot overflow. With start 100 and
        // size 50, offset -50 lands on 100, position 0, and -51 is refused.
        if (offset >= -f->size && offset <= INT64_MAX - f->start - f->size)
            at = ::lseek(f->fd, f->start + f->size + offset, SEEK_SET);
        else
            errno = EINVAL;
    } else if (origin == VW_SEEK_END)
        at = ::lseek(f->fd, offset, SEEK_END);
    else if (offset >= 0 && offset <= INT64_MAX - f->start)
        at = ::lseek(f->fd, f->start + offset, SEEK_SET);
    else
        errno = EINVAL;
    // One test catches a failed seek, where at is still -1, and a seek from the end that landed
    // before start.
    if (at >= f->start) {
        f->position = at - f->start;
        return 0;
    }
    if (at >= 0) errno = EINVAL;  // before the file's start is no place in it
    f->position = -1;
    f->error = errno;
    return 1;
}

int32_t FdSeek(VwHostFile *file, int32_t origin, uint32_t offset) {
    return FdSeek64(file, origin, SeekOffset(origin, offset));
}

int32_t FdTell64(VwHostFile *file, int64_t *position) {
    FdFile *f = AsFd(file);
    if (f->position < 0) {
        const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
        // Also true when lseek fails with -1, as on a pipe.
        if (at < f->start) return 1;
        f->position = at - f->start;
    }
    *position = f->position;
    return 0;
}

int32_t FdTell(VwHostFile *file, uint32_t *position) {
    int64_t at = 0;
    if (FdTell64(file, &at) != 0) return 1;
    *position = TellPosition(static_cast<uint64_t>(at));
    return 0;
}

int32_t AnswerSeek64Offered(VwHostFile *, int32_t code, uintptr_t) {
    return code == VW_QUERY_SEEK64 ? 0 : 1;
}

MemoryFile *AsMemory(VwHostFile *file) { return reinterpret_cast<MemoryFile *>(file); }

int32_t MemoryRead(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    MemoryFile *m = AsMemory(file);
    // A seek may have gone past the end; the subtraction would then wrap, so nothing is left to
    // read.
    const uint64_t left = m->position < m->size ? m->size - m->position : 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, left));
    if (n != 0) std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    *count = n;
    return 0;
}

int32_t MemorySeek64(VwHostFile *file, int32_t origin, int64_t offset) {
    MemoryFile *m = AsMemory(file);
    const int64_t base = origin == VW_SEEK_END ? static_cast<int64_t>(m->size) : 0;
    // Refused before the position changes, so a failed seek leaves the file where it stood.
    if (base + offset < 0) return 1;
    m->position = static_cast<uint64_t>(base + offset);
    return 0;
}

int32_t MemorySeek(VwHostFile *file, int32_t origin, uint32_t offset) {
    return MemorySeek64(file, origin, SeekOffset(origin, offset));
}

int32_t MemoryTell64(VwHostFile *file, int64_t *position) {
    *position = static_cast<int64_t>(AsMemory(file)->position);
    return 0;
}

int32_t MemoryTell(VwHostFile *file, uint32_t *position) {
    *position = TellPosition(AsMemory(file)->position);
    return 0;
}

}  // namespace

void InitFdFile(FdFile *file, int fd, int64_t start, int64_t size) {
    file->ops = {nullptr, FdRead,   nullptr, FdSeek, FdTell, AnswerSeek64Offered,
                 nullptr, FdSeek64, FdTell64};
    file->fd = fd;
    file->error = 0;
    file->start = start;
    // The descriptor is not moved here: a read before any seek starts at its current offset, and
    // the first tell works out the position.
    file->position = -1;
    file->size = size;
    file->readFailed = false;
}

void InitMemoryFile(MemoryFile *file, const void *data, uint64_t size) {
    file->ops = {nullptr, MemoryRead,   nullptr,     MemorySeek, MemoryTell, AnswerSeek64Offered,
                 nullptr, MemorySeek64, MemoryTell64};
    file->data = static_cast<const uint8_t *>(data);
    file->size = size;
    file->position = 0;
}

}  // namespace vs_host
