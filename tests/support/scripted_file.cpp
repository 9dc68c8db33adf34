// The scripted file's operations.
#include "scripted_file.h"

#include <algorithm>
#include <cstring>

namespace vs_test {

// Serves file operations from a byte string in memory through a table of static functions that the
// caller reaches by file(). Each function gets the table's address back, finds its object through
// Self, and passes Begin before it touches the position or the caller's memory. All operations
// share one position, so a 64-bit seek also moves the next read. The scripted settings bend single
// answers, and CallText turns the recorded calls into one line a test can compare.
ScriptedFile::ScriptedFile(std::string bytes) : bytes_(std::move(bytes)) {
    record_.ops = {nullptr, Read, nullptr, Seek, Tell, Query, nullptr, Seek64, Tell64};
    // The record points back at its own object, so the object must stay at this address while the
    // table is in use.
    record_.self = this;
}

ScriptedFile *ScriptedFile::Self(VwHostFile *file) {
    // The cast holds because ops is the first member of Record, so both have the same address.
    return reinterpret_cast<Record *>(file)->self;
}

void ScriptedFile::Fail(FileOp op, uint32_t k, bool persistent) { faults_.Fail(op, k, persistent); }

bool ScriptedFile::Begin(FileOp op, int64_t a, int64_t b) {
    // The call is recorded before the fault plan is asked, so failed calls appear in the list too.
    calls_.push_back({op, a, b});
    return !faults_.Strikes(op);
}

int32_t ScriptedFile::Read(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Read, size)) return 1;
    const int64_t length = static_cast<int64_t>(f->bytes_.size());
    // A position at or past the end leaves 0 bytes, and the read then succeeds with a count of 0.
    // With 10 bytes, position 8 and size 4, left is 2 and the position ends at 10; a read limit of
    // 1 would make it 9.
    const int64_t left = f->position_ < length ? length - f->position_ : 0;
    uint32_t n = static_cast<uint32_t>(std::min<int64_t>(size, left));
    if (f->readLimit_ != 0) n = std::min(n, f->readLimit_);
    if (n != 0) std::memcpy(buffer, f->bytes_.data() + f->position_, n);
    if (f->poison_ && size > n) std::memset(static_cast<char *>(buffer) + n, 0xA5, size - n);
    f->position_ += n;
    *count = f->overlong_ ? size + 1 : n;
    return 0;
}

int32_t ScriptedFile::Seek(VwHostFile *file, int32_t origin, uint32_t offset) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Seek, origin, offset)) return 1;
    // Only VW_SEEK_END starts from the file's size; any other origin starts from 0, not from the
    // current position.
    const int64_t base = origin == VW_SEEK_END ? static_cast<int64_t>(f->bytes_.size()) : 0;
    f->position_ = base + vs_host::SeekOffset(origin, offset);
    return 0;
}

int32_t ScriptedFile::Tell(VwHostFile *file, uint32_t *position) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Tell)) return 1;
    // The position is cut to its low 32 bits: 4294967301 is told as 5, while Tell64 gives it
    // whole.
    if (!f->tellStoresNothing_) *position = static_cast<uint32_t>(f->position_);
    return 0;
}

int32_t ScriptedFile::Query(VwHostFile *file, int32_t code, uintptr_t argument) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Query, code, static_cast<int64_t>(argument))) return 1;
    // A negative wander_ means no move. A query that fails has already returned, so it leaves the
    // position alone.
    if (f->wander_ >= 0) f->position_ = f->wander_;
    return f->queryAnswer_;
}

int32_t ScriptedFile::Seek64(VwHostFile *file, int32_t origin, int64_t offset) {
    ScriptedFile *f = Self(file);
    if (!f->Begin(FileOp::Seek64, origin, offset)) return 1;
    // The origin is only recorded; the offset becomes the position as it is.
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
    // Indexed by the value of FileOp, so the order must follow the enumerators.
    static const char *const kNames[kFileOpKinds] = {"read",  "seek",   "tell",
                                                     "query", "seek64", "tell64"};
    std::string text;
    for (const FileCall &call : calls_) {
        if (!text.empty()) text += ' ';
        text += kNames[static_cast<int>(call.op)];
        if (call.op == FileOp::Read) {
            text += '(';
            text += std::to_string(call.a);
            text += ')';
        } else if (call.op == FileOp::Seek || call.op == FileOp::Seek64 ||
                   (call.op == FileOp::Query && (call.a != VW_QUERY_SEEK64 || call.b != 0))) {
            text += '(';
            text += std::to_string(call.a);
            text += ',';
            text += std::to_string(call.b);
            text += ')';
        }
    }
    return text;
}

}  // namespace vs_test
