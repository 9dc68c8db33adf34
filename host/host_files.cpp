// The host's file objects.
#include "host_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vs_host {

namespace {

// The 32-bit seek's offset as a 64-bit one: from the end it reads as signed
// (0, or back from the end), from the start as unsigned.
int64_t SeekOffset(int32_t origin, uint32_t offset) {
    // An offset of 0xFFFFFFFC is -4 from the end, but 4294967292 from the start.
    return origin == VW_SEEK_END ? int64_t{static_cast<int32_t>(offset)} : int64_t{offset};
}

// The cast relies on ops being the first member of FdFile: the table's address is then the file's
// address too.
FdFile *AsFd(VwHostFile *file) { return reinterpret_cast<FdFile *>(file); }

// Reads until the buffer is full or the file ends, because read may return less than it was asked
// for. A count below size therefore means the end of the file. On failure the count is not stored
// and the errno is kept in the file.
int32_t FdRead(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    const int fd = AsFd(file)->fd;
    uint32_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char *>(buffer) + done, size - done);
        // A signal that arrived before any byte is no failure, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            AsFd(file)->error = errno;
            return 1;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *count = done;
    return 0;
}

// Any origin other than VW_SEEK_END counts from the start. A failed lseek leaves its errno in the
// file.
int32_t FdSeek64(VwHostFile *file, int32_t origin, int64_t offset) {
    const int whence = origin == VW_SEEK_END ? SEEK_END : SEEK_SET;
    if (::lseek(AsFd(file)->fd, offset, whence) >= 0) return 0;
    AsFd(file)->error = errno;
    return 1;
}

int32_t FdSeek(VwHostFile *file, int32_t origin, uint32_t offset) {
    return FdSeek64(file, origin, SeekOffset(origin, offset));
}

// Asks with a seek of 0 from the current offset, so it fails on a descriptor that cannot seek,
// such as a pipe.
int32_t FdTell64(VwHostFile *file, int64_t *position) {
    const off_t at = ::lseek(AsFd(file)->fd, 0, SEEK_CUR);
    if (at < 0) return 1;
    *position = at;
    return 0;
}

// Gives the low 32 bits of the 64-bit position; a caller with files of 4 GiB or more needs
// FdTell64.
int32_t FdTell(VwHostFile *file, uint32_t *position) {
    int64_t at = 0;
    if (FdTell64(file, &at) != 0) return 1;
    *position = static_cast<uint32_t>(at);
    return 0;
}

// An answer of 0 means yes. Both kinds of file here share it, as both fill the seek64 and tell64
// entries.
int32_t AnswerSeek64Offered(VwHostFile *, int32_t code, uintptr_t) {
    return code == VW_QUERY_SEEK64 ? 0 : 1;
}

MemoryFile *AsMemory(VwHostFile *file) { return reinterpret_cast<MemoryFile *>(file); }

int32_t MemoryRead(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    MemoryFile *m = AsMemory(file);
    // A position past the end gives 0 left, where the bare subtraction would wrap. With size 10
    // and position 8, a read of 5 gives 2 bytes; with position 12 it gives none.
    const uint64_t left = m->position < m->size ? m->size - m->position : 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, left));
    // The pointers may be null when there is nothing to copy, which memcpy does not allow even for
    // a size of 0.
    if (n != 0) std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    *count = n;
    return 0;
}

int32_t MemorySeek64(VwHostFile *file, int32_t origin, int64_t offset) {
    MemoryFile *m = AsMemory(file);
    const int64_t base = origin == VW_SEEK_END ? static_cast<int64_t>(m->size) : 0;
    // A target before the start is refused and the position stays. One past the end is accepted,
    // as lseek does, and reads there give 0 bytes.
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
    *position = static_cast<uint32_t>(AsMemory(file)->position);
    return 0;
}

}  // namespace

void InitFdFile(FdFile *file, int fd) {
    // The entries go in by position, so their order must follow the fields of VwHostFile.
    file->ops = {nullptr, FdRead, nullptr, FdSeek, FdTell, AnswerSeek64Offered,
                 nullptr, FdSeek64, FdTell64};
    file->fd = fd;
    file->error = 0;
}

void InitMemoryFile(MemoryFile *file, const void *data, uint64_t size) {
    file->ops = {nullptr, MemoryRead, nullptr, MemorySeek, MemoryTell,
                 AnswerSeek64Offered, nullptr, MemorySeek64, MemoryTell64};
    file->data = static_cast<const uint8_t *>(data);
    file->size = size;
    file->position = 0;
}

// ---------------------------------------------------------------------------

ScriptedFile::ScriptedFile(std::string bytes) : bytes_(std::move(bytes)) {
    record_.ops = {nullptr, Read, nullptr, Seek, Tell, Query, nullptr, Seek64, Tell64};
    // The static callbacks get only the record's address and find the object through self, so the
    // object must stay where it was built while the record is in use.
    record_.self = this;
}

ScriptedFile *ScriptedFile::Self(VwHostFile *file) {
    return reinterpret_cast<Record *>(file)->self;
}

// k counts from now: after two reads, a k of 1 sets failAt to 3, so the next read fails. With
// persistent the reads after it fail too.
void ScriptedFile::Fail(FileOp op, uint32_t k, bool persistent) {
    const int i = static_cast<int>(op);
    plans_[i] = {counts_[i] + k, persistent};
}

// The callbacks call this before anything else, so a call made to fail is still logged and
// counted, but moves no position and stores no result. A failAt of 0 means no failure is planned.
bool ScriptedFile::Begin(FileOp op, int64_t a, int64_t b) {
    calls_.push_back({op, a, b});
    const int i = static_cast<int>(op);
    const uint32_t n = ++counts_[i];
    const Plan &plan = plans_[i];
    const bool fail =
        plan.failAt != 0 && (n == plan.failAt || (plan.persistent && n > plan.failAt));
    if (fail) ++injected_;
    return !fail;
}

int32_t ScriptedFile::Read(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Read, size)) return 1;
    const int64_t length = static_cast<int64_t>(f->bytes_.size());
    const int64_t left = f->position_ < length ? length - f->position_ : 0;
    uint32_t n = static_cast<uint32_t>(std::min<int64_t>(size, left));
    // Caps a read so that it comes up short: asked for 100 with 80 left and a limit of 30, n is
    // 30. A limit of 0 is no cap.
    if (f->readLimit_ != 0) n = std::min(n, f->readLimit_);
    if (n != 0) std::memcpy(buffer, f->bytes_.data() + f->position_, n);
    // Overwrites the part of the buffer that was not read, so a caller using bytes beyond the
    // count does not find plausible old data there.
    if (f->poison_ && size > n) std::memset(static_cast<char *>(buffer) + n, 0xA5, size - n);
    // The position moves by the bytes really delivered, even when overlong_ makes the count claim
    // size + 1.
    f->position_ += n;
    *count = f->overlong_ ? size + 1 : n;
    return 0;
}

int32_t ScriptedFile::Seek(VwHostFile *file, int32_t origin, uint32_t offset) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Seek, origin, offset)) return 1;
    const int64_t base = origin == VW_SEEK_END ? static_cast<int64_t>(f->bytes_.size()) : 0;
    f->position_ = base + SeekOffset(origin, offset);
    return 0;
}

int32_t ScriptedFile::Tell(VwHostFile *file, uint32_t *position) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Tell)) return 1;
    // With tellStoresNothing_ the call succeeds but the caller's variable keeps its old value.
    if (!f->tellStoresNothing_) *position = static_cast<uint32_t>(f->position_);
    return 0;
}

int32_t ScriptedFile::Query(VwHostFile *file, int32_t code, uintptr_t) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Query, code)) return 1;
    // A wander_ of 0 or more moves the position during the query, so a caller that expects its
    // place to survive one reads from elsewhere.
    if (f->wander_ >= 0) f->position_ = f->wander_;
    return f->queryAnswer_;
}

int32_t ScriptedFile::Seek64(VwHostFile *file, int32_t origin, int64_t offset) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Seek64, origin, offset)) return 1;
    f->position_ = offset;
    return 0;
}

int32_t ScriptedFile::Tell64(VwHostFile *file, int64_t *position) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Tell64)) return 1;
    if (!f->tellStoresNothing_) *position = f->position_;
    return 0;
}

std::string ScriptedFile::CallText() const {
    // Indexed by the FileOp value, so the names must stay in the order of that enum.
    static const char *const kNames[kFileOpKinds] = {"read", "seek", "tell",
                                                     "query", "seek64", "tell64"};
    std::string text;
    // Calls are parted by one space, and only reads and seeks show their arguments: a query, a
    // read of 512 and a tell give "query read(512) tell".
    for (const FileCall &call : calls_) {
        if (!text.empty()) text += ' ';
        text += kNames[static_cast<int>(call.op)];
        if (call.op == FileOp::Read) {
            text += '(';
            text += std::to_string(call.a);
            text += ')';
        } else if (call.op == FileOp::Seek || call.op == FileOp::Seek64) {
            text += '(';
            text += std::to_string(call.a);
            text += ',';
            text += std::to_string(call.b);
            text += ')';
        }
    }
    return text;
}

}  // namespace vs_host
