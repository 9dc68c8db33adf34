// Every host function and file operation failing at each of its calls in
// turn, once and from then on, over a whole document: no crash, nothing
// leaked, and the results each routine promises on failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_host.h"
#include "scripted_file.h"
#include "interface/proc.h"
#include "so_recorder.h"
#include "stream/stream.h"

using namespace vs_host;

namespace {

std::string Body() {
    std::string body;
    for (int i = 0; i < 60; ++i) {
        body += i % 7 == 0 ? ".GR line " : "text line ";
        body += std::to_string(i) + " with some words in it\r\n";
    }
    return ";12,\r\n" + body + "last";
}

struct Injector {
    const char *name;
    std::function<void(ScriptedFile &, uint32_t k, bool persistent)> arm;
};

const Injector kInjectors[] = {
    {"SYSNativeAlloc", [](ScriptedFile &, uint32_t k, bool p) { FailHostCall(HostCall::Alloc, k, p); }},
    {"SYSNativeLock", [](ScriptedFile &, uint32_t k, bool p) { FailHostCall(HostCall::Lock, k, p); }},
    {"UTGetGlobalOption", [](ScriptedFile &, uint32_t k, bool p) { FailHostCall(HostCall::Option, k, p); }},
    {"read", [](ScriptedFile &f, uint32_t k, bool p) { f.Fail(FileOp::Read, k, p); }},
    {"seek", [](ScriptedFile &f, uint32_t k, bool p) { f.Fail(FileOp::Seek, k, p); }},
    {"tell", [](ScriptedFile &f, uint32_t k, bool p) { f.Fail(FileOp::Tell, k, p); }},
    {"query", [](ScriptedFile &f, uint32_t k, bool p) { f.Fail(FileOp::Query, k, p); }},
    {"seek64", [](ScriptedFile &f, uint32_t k, bool p) { f.Fail(FileOp::Seek64, k, p); }},
    {"tell64", [](ScriptedFile &f, uint32_t k, bool p) { f.Fail(FileOp::Tell64, k, p); }},
};

// Runs the whole host sequence with the fault armed; true when a fault was
// injected, so that the caller tries the next call.
bool RunDocument(const Injector &injector, uint32_t k, bool persistent, bool noSeek64) {
    ResetHost();
    SetGlobalOption(VW_OPTION_BUFFER_KIB, 1);
    ScriptedFile file(Body());
    if (noSeek64) file.DropSeek64Pair();
    // The host moves its file before the reads, so that refills must seek.
    file.SetMovedBeforeEachRefill(3);
    injector.arm(file, k, persistent);
    const auto injected = [&] { return HostFaultInjected() || file.FaultInjected(); };

    VwProc *proc = VwAllocProc();
    if (proc == nullptr) {
        EXPECT_TRUE(injected()) << "alloc failed with nothing injected";
        EXPECT_EQ(LiveBlocks(), 0u);
        return injected();
    }
    VwStream *stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    EXPECT_NE(stream, nullptr);
    for (int pos = 1; pos <= 150; ++pos) {
        EXPECT_EQ(proc->soRoutines[pos - 1], pos == 128 || pos == 129 ? nullptr : vs_pcl::DummyRtn());
    }
    if (stream == nullptr) {
        VwFreeProc(proc);
        return injected();
    }
    SoRecorder so;
    so.Install(&VwSetSoRtn, &VwSetUser, proc);
    so.SetBreakAnswers({0, 1, 0, 0, 0, 0, 0, 0, 0, 1});

    uint8_t info[VW_FILEINFO_MIN_SIZE];
    const int32_t opened = VwStreamOpen(stream, 0, nullptr, info, proc);
    EXPECT_TRUE(opened == VW_OPEN_LETTER || opened == VW_OPEN_NOT_LETTER);
    if (!injected()) {
        EXPECT_EQ(opened, VW_OPEN_LETTER);
    }
    EXPECT_EQ(VwStreamSection(stream, proc), 0);
    uint32_t start = 0, mark = 0;
    EXPECT_EQ(VwStreamTell(stream, &start), 0);
    for (int read = 0; read < 4; ++read) {
        so.Clear();
        EXPECT_EQ(VwStreamRead(stream, proc), 0);
        EXPECT_EQ(so.text().rfind("<141:12,1,0,0> <3:14>", 0), 0u);
        EXPECT_EQ(VwStreamTell(stream, &mark), 0);
        const uint32_t before = file.FaultsInjected();
        const int32_t sought = VwStreamSeek(stream, read == 2 ? &start : &mark);
        EXPECT_EQ(sought, file.FaultsInjected() != before ? -1 : 0);
    }
    EXPECT_TRUE(so.wellFormed());

    VwStreamClose(stream, proc);
    VwHostFile *back = nullptr;
    VwLocalDown(stream, &back);
    EXPECT_EQ(back, file.file());
    VwFreeProc(proc);
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(LockedBlocks(), 0u);
    return injected();
}

TEST(FaultMatrix, EveryCallOfEveryHostOperationMayFail) {
    uint32_t runs = 0;
    for (const bool noSeek64 : {false, true}) {
        for (const Injector &injector : kInjectors) {
            for (const bool persistent : {false, true}) {
                uint32_t k = 1;
                for (; k < 2000; ++k) {
                    SCOPED_TRACE(std::string(injector.name) + (persistent ? " from call " : " at call ") +
                                 std::to_string(k) + (noSeek64 ? ", no seek64/tell64" : ""));
                    if (!RunDocument(injector, k, persistent, noSeek64)) break;
                    if (::testing::Test::HasFailure()) return;
                }
                EXPECT_LT(k, 2000u) << injector.name << ": faults never ran out";
                runs += k;
            }
        }
    }
    std::printf("%u whole documents run with a fault armed\n", runs);
}

}  // namespace
