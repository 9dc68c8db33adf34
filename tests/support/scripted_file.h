// A memory file whose behaviour a test scripts: it records every call and
// fails, shortens or lies where told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fault_plan.h"
#include "host_files.h"

namespace vs_test {

struct FileCall {
    FileOp op;
    int64_t a = 0;  // read: size; seek: origin; query: code
    int64_t b = 0;  // seek: offset; query: argument
};

// A memory file whose behaviour a test scripts.  It answers every
// operation truthfully unless told otherwise, and records each call.
class ScriptedFile {
public:
    explicit ScriptedFile(std::string bytes = {});

    VwHostFile *file() { return &record_.ops; }

    // Fails the k-th call (1-based, counted from now) of op; with
    // persistent, every call from the k-th on.  A failing call answers 1
    // and changes nothing.
    void Fail(FileOp op, uint32_t k, bool persistent = false);
    void SetQueryAnswer(int32_t answer) { queryAnswer_ = answer; }
    void DropSeek64Pair() {
        record_.ops.seek64 = nullptr;
        record_.ops.tell64 = nullptr;
    }
    void DropSeek64() { record_.ops.seek64 = nullptr; }
    void DropTell64() { record_.ops.tell64 = nullptr; }
    // tell and tell64 answer 0 but store nothing.
    void SetTellStoresNothing(bool on) { tellStoresNothing_ = on; }
    // Reads return at most this many bytes (0: no limit).
    void SetReadLimit(uint32_t bytes) { readLimit_ = bytes; }
    // The buffer bytes past the count read are overwritten with 0xA5.
    void SetPoisonPastCount(bool on) { poison_ = on; }
    // Reads store a count larger than asked (a broken host).
    void SetOverlongCount(bool on) { overlong_ = on; }
    // Moves the file to this position whenever query is asked, as a host
    // that uses the file itself between two reads of the module does.
    void SetMovedBeforeEachRefill(int64_t position) { wander_ = position; }

    const std::vector<FileCall> &calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    uint32_t Count(FileOp op) const { return faults_.Count(op); }
    bool FaultInjected() const { return faults_.Injected() != 0; }
    uint32_t FaultsInjected() const { return faults_.Injected(); }
    int64_t position() const { return position_; }
    void MoveTo(int64_t position) { position_ = position; }

    // "read(2048) seek(0,5) tell" and so on, one word per call; "query" is
    // the query with code 24 and argument 0, any other shows as
    // "query(code,argument)".
    std::string CallText() const;

private:
    struct Record {
        VwHostFile ops;
        ScriptedFile *self;
    };

    static ScriptedFile *Self(VwHostFile *file);
    bool Begin(FileOp op, int64_t a = 0, int64_t b = 0);
    static int32_t Read(VwHostFile *, void *, uint32_t, uint32_t *);
    static int32_t Seek(VwHostFile *, int32_t, uint32_t);
    static int32_t Tell(VwHostFile *, uint32_t *);
    static int32_t Query(VwHostFile *, int32_t, uintptr_t);
    static int32_t Seek64(VwHostFile *, int32_t, int64_t);
    static int32_t Tell64(VwHostFile *, int64_t *);

    Record record_;
    std::string bytes_;
    int64_t position_ = 0;
    std::vector<FileCall> calls_;
    CallFaults<FileOp, kFileOpKinds> faults_;
    int32_t queryAnswer_ = 0;
    bool tellStoresNothing_ = false;
    uint32_t readLimit_ = 0;
    bool poison_ = false;
    bool overlong_ = false;
    int64_t wander_ = -1;
};

}  // namespace vs_test
