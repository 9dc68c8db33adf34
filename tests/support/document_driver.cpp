// The document lifecycle under a planned host, and its invariants.
#include "document_driver.h"

#include <cstring>
#include <sstream>

#include "so_recorder.h"
#include "test_host.h"

namespace vs_test {

namespace {

std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// One read's calls: the opening pair, characters 32 to 255, every break
// with 1, 0 that is not the close preceded by a space, and breaks with 2, 0
// only at the very end.
void CheckRead(const std::string &text, const DocumentCheck &check) {
    const std::vector<std::string> w = Words(text);
    check(w.size() >= 2 && w[0] == "<141:12,1,0,0>" && w[1] == "<3:14>", "opening calls", text);
    for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "<1,0>") {
            // The close after a last line may lack the space (a matched tag)
            // and may be stopped before its 2, 0.
            const bool closing = i + 1 == w.size() || w[i + 1] == "<2,0>";
            check(closing || w[i - 1] == "\u2420", "space before line end", text);
        } else if (w[i] == "<2,0>") {
            for (size_t j = i + 1; j < w.size(); ++j) check(w[j] == "<2,0>", "close is last", text);
        } else if (w[i].size() > 1 && w[i][0] == '<') {  // '<' alone is a character
            check(false, "unexpected call", w[i]);
        }
    }
}

// Reads until the data ends or the plan's reads are done, moving about
// between stopped reads as hosts that re-render do.
void ReadBody(const DocumentPlan &plan, VwStream *stream, VwProc *proc, ScriptedFile &file,
              SoRecorder &so, const DocumentCheck &check) {
    check(VwStreamSection(stream, proc) == 0, "section answers 0", "");
    uint32_t first = 0;
    check(VwStreamTell(stream, &first) == 0, "tell answers 0", "");
    for (int read = 0; read < plan.reads; ++read) {
        const uint32_t breaksBefore = so.breakCalls();
        so.Clear();
        check(VwStreamRead(stream, proc) == 0, "read answers 0", "");
        const std::string &text = so.text();
        CheckRead(text, check);
        if (so.breakCalls() == breaksBefore || text.size() < 5 ||
            text.compare(text.size() - 5, 5, "<2,0>") == 0)
            break;  // closed: the data has ended
        uint32_t mark = 0;
        VwStreamTell(stream, &mark);
        const uint32_t faultsBefore = file.FaultsInjected();
        const uint32_t target = read % 3 == 2 ? first : mark;
        const int32_t sought = VwStreamSeek(stream, &target);
        const bool failedSeek = file.FaultsInjected() != faultsBefore;
        check(sought == (failedSeek ? -1 : 0), "seek answers -1 exactly when the host failed",
              std::to_string(sought));
        uint32_t now = 0;
        VwStreamTell(stream, &now);
        check(now == target, "the position is taken even when the seek fails",
              std::to_string(now) + " for " + std::to_string(target));
    }
}

}  // namespace

void ArmHost(const DocumentPlan &plan, ScriptedFile &file) {
    if (plan.optionSet) vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, plan.optionKib);
    file.SetQueryAnswer(plan.queryAnswer);
    if (!plan.seek64Pair) file.DropSeek64Pair();
    file.SetTellStoresNothing(plan.tellStoresNothing);
    file.SetReadLimit(plan.readLimit);
    file.SetPoisonPastCount(true);
    file.SetMovedBeforeEachRefill(plan.movedBeforeRefill);
    ArmFault(plan.fault, file);
}

DocumentRun RunDocument(const DocumentPlan &plan, const std::string &bytes,
                        const DocumentCheck &check) {
    ResetHost();
    ScriptedFile file(bytes);
    ArmHost(plan, file);
    DocumentRun run;
    const auto injected = [&] { return HostFaultInjected() || file.FaultInjected(); };

    DocumentLifecycle document(file.file(), check);
    VwProc *proc = document.proc();
    VwStream *stream = document.stream();
    if (proc == nullptr) {
        run.faultInjected = run.faultBeforeRead = injected();
        check(run.faultInjected, "alloc fails only when made to", "");
        return run;
    }
    check(stream != nullptr, "stream made", "");  // nothing here makes the heap fail
    if (stream == nullptr) {
        run.faultInjected = run.faultBeforeRead = injected();
        return run;
    }

    SoRecorder so;
    so.Install(&VwSetSoRtn, &VwSetUser, proc);
    so.SetBreakAnswers(plan.breakAnswers);

    run.opened = document.Open();
    run.faultBeforeRead = injected();
    check(run.opened == VW_OPEN_LETTER || run.opened == VW_OPEN_NOT_LETTER, "open answers 0 or 9",
          std::to_string(run.opened));
    check(std::memcmp(document.info() + VW_FILEINFO_NAME_OFFSET, "PC File 5.0 - Letter", 21) == 0,
          "format name", "");
    if (run.opened == VW_OPEN_LETTER) ReadBody(plan, stream, proc, file, so, check);
    check(so.wellFormed(), "characters 32 to 255", "");
    run.faultInjected = injected();
    return run;
}

}  // namespace vs_test
