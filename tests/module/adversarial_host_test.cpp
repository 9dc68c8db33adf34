// A host that goes out of its way to be unpleasant, but keeps its word:
// bytes past the count it reports are garbage, reads come a few bytes at a
// time, the file moves between reads, tell stores nothing.  The module's
// output must be exactly what a plain host gets.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document.h"

using namespace vs_test;

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Hostility {
    const char *name;
    void (*apply)(ScriptedFile &);
    // Recognition takes the file's size from tell at its end, so a tell
    // that stores nothing can only be survived once the letter is open.
    bool afterOpen = false;
};

const Hostility kHostile[] = {
    {"plain", [](ScriptedFile &) {}},
    {"poisoned past the count", [](ScriptedFile &f) { f.SetPoisonPastCount(true); }},
    {"one byte per read",
     [](ScriptedFile &f) {
         f.SetPoisonPastCount(true);
         f.SetReadLimit(1);
     }},
    {"three bytes per read, 32-bit pair",
     [](ScriptedFile &f) {
         f.SetPoisonPastCount(true);
         f.SetReadLimit(3);
         f.SetQueryAnswer(1);
     }},
    {"moved before every refill",
     [](ScriptedFile &f) {
         f.SetPoisonPastCount(true);
         f.SetReadLimit(7);
         f.SetMovedBeforeEachRefill(5);
     }},
    {"moved to its end before every refill, no seek64",
     [](ScriptedFile &f) {
         f.DropSeek64Pair();
         f.SetMovedBeforeEachRefill(1 << 20);
     }},
    {"tell stores nothing",
     [](ScriptedFile &f) {
         f.SetPoisonPastCount(true);
         f.SetReadLimit(2);
         f.SetTellStoresNothing(true);
     },
     true},
};

// The whole document with stops, a saved place and a return to it; the
// trace of every So call and every answer the host saw.
std::string Convert(const std::string &bytes, const Hostility &hostility, int bufferKib) {
    ResetHost();
    if (bufferKib >= 0)
        vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, static_cast<uint32_t>(bufferKib));
    ScriptedFile file(bytes);
    if (!hostility.afterOpen) hostility.apply(file);
    SoRecorder so;
    DocumentLifecycle document(file.file(), &ExpectHolds);
    VwProc *proc = document.proc();
    VwStream *stream = document.stream();
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return "no Stream";
    so.Install(&VwSetSoRtn, &VwSetUser, proc);
    so.SetBreakAnswers({0, 0, 1, 0, 0, 0, 1, 0, 1});
    std::string trace = "open ";
    trace += std::to_string(document.Open());
    if (hostility.afterOpen) hostility.apply(file);
    uint32_t mark = 0;
    for (int read = 0; read < 5; ++read) {
        so.Clear();
        VwStreamRead(stream, proc);
        trace += '\n';
        trace += so.text();
        uint32_t now = 0;
        VwStreamTell(stream, &now);
        trace += " @";
        trace += std::to_string(now);
        if (read == 1) mark = now;
        if (read == 3) {
            trace += " seek ";
            trace += std::to_string(VwStreamSeek(stream, &mark));
        }
    }
    return trace;
}

TEST(AdversarialHost, ConversionEqualsThePlainHostByteForByte) {
    std::vector<std::string> letters;
    for (const char *name : {"letter.pcl", "accents_crlf.pcl", "long.pcl", "not_a_letter.txt"})
        letters.push_back(ReadFile(std::string(VS_PCL_SOURCE_DIR "/examples/") + name));
    letters.push_back(";7,\n" + std::string(5000, 'x') + "\n.FF\n.G");
    for (const std::string &letter : letters) {
        for (const int kib : {-1, 1, 4}) {
            const std::string plain = Convert(letter, kHostile[0], kib);
            for (const Hostility &h : kHostile) {
                SCOPED_TRACE(std::string(h.name) + ", buffer " + std::to_string(kib) + " KiB, " +
                             std::to_string(letter.size()) + " bytes");
                EXPECT_EQ(Convert(letter, h, kib), plain);
            }
        }
    }
}

}  // namespace
