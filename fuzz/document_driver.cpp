// The fuzzed host and the invariants checked on every run.
#include "document_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "test_host.h"
#include "scripted_file.h"
#include "interface/proc.h"
#include "so_recorder.h"
#include "stream/stream.h"

using namespace vs_host;

namespace vs_fuzz {

namespace {

[[noreturn]] void Broken(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

void Check(bool ok, const char *what, const std::string &detail = {}) {
    if (!ok) Broken(what, detail);
}

// Splits on whitespace alone, so each call or character must stand apart in the trace. A printed
// space therefore appears as the visible sign U+2420, which the line-end rule below looks for.
std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// One read's calls: the opening pair, characters 32 to 255, every break
// with 1, 0 that is not the close preceded by a space, and breaks with 2, 0
// only at the very end.
void CheckRead(const std::string &text) {
    const std::vector<std::string> w = Words(text);
    // The size test must come first: it guards w[0] and w[1], and starting the loop at 2 keeps w[i
    // - 1] valid.
    Check(w.size() >= 2 && w[0] == "<141:12,1,0,0>" && w[1] == "<3:14>", "opening calls", text);
    for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "<1,0>") {
            // The close after a last line may lack the space (a matched tag)
            // and may be stopped before its 2, 0.
            const bool closing = i + 1 == w.size() || w[i + 1] == "<2,0>";
            Check(closing || w[i - 1] == "\u2420", "space before line end", text);
        } else if (w[i] == "<2,0>") {
            for (size_t j = i + 1; j < w.size(); ++j) Check(w[j] == "<2,0>", "close is last", text);
        } else if (w[i].size() > 1 && w[i][0] == '<') {  // '<' alone is a character
            Broken("unexpected call", w[i]);
        }
    }
}

}  // namespace

void RunDocument(const uint8_t *data, size_t size) {
    if (size < kPlanBytes) return;
    const uint8_t *plan = data;
    ResetHost();
    if (plan[0] & 0x80) SetGlobalOption(VW_OPTION_BUFFER_KIB, plan[0] & 0x0F);

    ScriptedFile file(std::string(reinterpret_cast<const char *>(data + kPlanBytes), size - kPlanBytes));
    if (plan[1] & 1) file.SetQueryAnswer(1);
    if (plan[1] & 2) file.DropSeek64Pair();
    if (plan[1] & 4) file.SetTellStoresNothing(true);
    // Adding 1 keeps the limit from being zero: plan[1] = 0x38 has bit 3 set and 3 in bits 4 to 6,
    // so the limit is 4 bytes.
    if (plan[1] & 8) file.SetReadLimit(((plan[1] >> 4) & 7) + 1u);
    file.SetPoisonPastCount(true);

    const uint32_t k = (plan[3] & 0x3F) + 1u;
    const bool persistent = (plan[3] & 0x80) != 0;
    static const FileOp kFileOps[] = {FileOp::Read, FileOp::Seek, FileOp::Tell,
                                      FileOp::Query, FileOp::Seek64, FileOp::Tell64};
    static const HostCall kHostCalls[] = {HostCall::Alloc, HostCall::Lock, HostCall::Option};
    // One byte picks at most one fault: 0 after the modulo plans none, 14 gives 4 and so
    // kFileOps[3], the query, and 27 gives 7 and so kHostCalls[0], the allocation.
    const int fault = plan[2] % 10;
    if (fault >= 1 && fault <= 6) file.Fail(kFileOps[fault - 1], k, persistent);
    if (fault >= 7) FailHostCall(kHostCalls[fault - 7], k, persistent);
    uint32_t breakStops;
    // Copied because plan + 4 need not be aligned for a uint32_t. The bytes are taken in the
    // machine's order, so on a little-endian one the lowest bit of plan[4] is the first break
    // answer.
    std::memcpy(&breakStops, plan + 4, sizeof breakStops);

    VwProc *proc = VwAllocProc();
    // A planned allocation fault may end the run here, which is accepted as long as nothing
    // allocated on the way stays live.
    if (proc == nullptr) {
        Check(LiveBlocks() == 0, "no block kept by a failed alloc");
        return;
    }
    VwStream *stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    // Checked before the recorder installs its routines. Positions count from 1 and the array from
    // 0, so the two that must be null, 128 and 129, are soRoutines[127] and soRoutines[128].
    for (int pos = 1; pos <= vs_pcl::kSlotCount; ++pos) {
        const bool reached = pos != 128 && pos != 129;
        Check(proc->soRoutines[pos - 1] == (reached ? vs_pcl::DummyRtn() : nullptr), "default fill");
    }
    Check(stream != nullptr, "stream made");  // nothing here makes the heap fail

    SoRecorder so;
    so.Install(&VwSetSoRtn, &VwSetUser, proc);
    std::vector<int32_t> answers;
    for (int i = 0; i < 32; ++i) answers.push_back((breakStops >> i) & 1);
    so.SetBreakAnswers(answers);

    uint8_t info[VW_FILEINFO_MIN_SIZE];
    const int32_t opened = VwStreamOpen(stream, 0, nullptr, info, proc);
    Check(opened == VW_OPEN_LETTER || opened == VW_OPEN_NOT_LETTER, "open answers 0 or 9");
    // The 21 bytes are the name's 20 characters and its terminating zero, so a longer name fails
    // too. The name is required whichever way the open answered.
    Check(std::memcmp(info + VW_FILEINFO_NAME_OFFSET, "PC File 5.0 - Letter", 21) == 0, "format name");
    if (opened == VW_OPEN_LETTER) {
        Check(VwStreamSection(stream, proc) == 0, "section answers 0");
        so.Clear();
        uint32_t first = 0;
        Check(VwStreamTell(stream, &first) == 0, "tell answers 0");
        // Read; after each stop keep the place, and now and then go back to
        // the first place, as hosts that re-render do.
        for (int read = 0; read < 6; ++read) {
            // Sampled before Clear, so the difference below relies on the counter running on
            // across it.
            const uint32_t breaksBefore = so.breakCalls();
            so.Clear();
            Check(VwStreamRead(stream, proc) == 0, "read answers 0");
            CheckRead(so.text());
            const uint32_t breaks = so.breakCalls() - breaksBefore;
            if (breaks == 0 || so.text().size() < 5 ||
                so.text().compare(so.text().size() - 5, 5, "<2,0>") == 0)
                break;  // closed: the data has ended
            uint32_t mark = 0;
            VwStreamTell(stream, &mark);
            // Sampled after the tell, so that only faults met by the seek itself decide the
            // expected answer.
            const uint32_t faultsBefore = file.FaultsInjected();
            // Of the six rounds, 2 and 5 return to the first place; the others seek to the place
            // the tell just gave, so reading goes on from there.
            const uint32_t target = read % 3 == 2 ? first : mark;
            const int32_t sought = VwStreamSeek(stream, &target);
            const bool failedSeek = file.FaultsInjected() != faultsBefore;
            Check(sought == (failedSeek ? -1 : 0), "seek answers -1 exactly when the host failed");
            uint32_t now = 0;
            VwStreamTell(stream, &now);
            Check(now == target, "the position is taken even when the seek fails");
        }
    }
    Check(so.wellFormed(), "characters 32 to 255 and the user pair");

    // This runs for both open answers. The proc is freed last because the close still takes it,
    // and blocks are counted only after that.
    VwStreamClose(stream, proc);
    VwHostFile *back = nullptr;
    VwLocalDown(stream, &back);
    Check(back == file.file(), "file handed back");
    VwFreeProc(proc);
    Check(LiveBlocks() == 0 && LockedBlocks() == 0, "host memory given back");
}

}  // namespace vs_fuzz
