// The conversion loop keeps its place in locals and brings the Stream up to
// date only where the host can look.  Checked here against a reference
// written byte by byte from the algorithm, over random letters, hosts and
// stop answers, by whole traces: every So call with its user pair, every
// host file call, and the positions told from inside So routine 5 and the
// file operations.  And the positions themselves: So routine 5 is told the
// first byte of the next line, a file operation the position about to be
// read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document.h"
#include "document_driver.h"
#include "interface/proc.h"
#include "option_store.h"
#include "scripted_file.h"
#include "stream/stream.h"
#include "test_host.h"

using namespace vs_test;

namespace {

// ---------------------------------------------------------------------------
// The reference: the conversion one StreamGetByte at a time, step by step.

bool ReferenceTagMatch(const VwProc *proc, int32_t second, int32_t third) {
    const char command[4] = {'.', static_cast<char>(second), static_cast<char>(third), '\0'};
    for (const char *tag : proc->tags)
        if (tag != nullptr && std::strcmp(tag, command) == 0) return true;
    return false;
}

int32_t ReferenceRead(VwStream *stream, VwProc *proc) {
    using vs_pcl::SoBreakStops;
    using vs_pcl::SoChar;
    proc->stream = stream;
    vs_pcl::SoReadBegin(proc);
    vs_pcl::SoReadSetup(proc);
    uint16_t lineCount = 0;
    bool tagMatched = false;
    bool textSeen = false;
    for (;;) {
        const int32_t b = vs_pcl::StreamGetByte(stream);
        if (b < 0) break;
        if (b == '.' && !textSeen) {
            const int32_t second = vs_pcl::StreamGetByte(stream);
            const int32_t third = vs_pcl::StreamGetByte(stream);
            if (second >= 0 && third >= 0 && ReferenceTagMatch(proc, second, third))
                tagMatched = true;
            SoChar(proc, '.');
            if (second >= 32) SoChar(proc, second);
            if (third >= 32) SoChar(proc, third);
            lineCount = static_cast<uint16_t>(lineCount + 3);
            textSeen = false;
        } else if (b == '\n') {
            lineCount = 0;
            SoChar(proc, ' ');
            tagMatched = false;
            if (SoBreakStops(proc, 1)) return 0;
            textSeen = false;
        } else if (b >= 32) {
            SoChar(proc, b);
            lineCount = static_cast<uint16_t>(lineCount + 1);
            if (b != ' ') textSeen = true;
        }
    }
    if (!tagMatched) SoChar(proc, ' ');
    if (static_cast<int16_t>(lineCount) <= 2) {
        if (!SoBreakStops(proc, 2)) SoBreakStops(proc, 2);
    } else {
        if (!SoBreakStops(proc, 1)) SoBreakStops(proc, 2);
    }
    return 0;
}

using ReadFn = int32_t (*)(VwStream *, VwProc *);

// ---------------------------------------------------------------------------
// A host whose So routines and file trace everything and act on a plan:
// So routine 1 now and then changes the user pair or its own slot, So
// routine 5 tells, now and then seeks back to a line it was told, changes
// slots and answers from the plan.

struct Plan {
    uint32_t seed = 0;
    std::string letter;
    DocumentPlan host;  // the option, the file's behaviour, a fault
};

struct Host {
    const Plan *plan = nullptr;
    std::string trace;
    VwProc *proc = nullptr;
    VwStream *stream = nullptr;
    uint32_t calls = 0;
    std::vector<uint32_t> lineStarts;  // positions told in So routine 5
    int seeksLeft = 3;                 // back from So routine 5, so that every read ends

    // A choice for the current call, the same in both runs of a plan.
    uint32_t Pick(uint32_t range) {
        uint32_t x = plan->seed * 2654435761u ^ (++calls * 40503u);
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        return x % range;
    }
    uint32_t Tell() {
        uint32_t at = 0;
        VwStreamTell(stream, &at);
        return at;
    }
    void Add(const std::string &word) { trace += word + ' '; }
};

Host *From(uintptr_t user1) { return reinterpret_cast<Host *>(user1); }

// One word of a trace: a call's code, its argument and the user2 it came with.
std::string Word(const char *format, int32_t value, uintptr_t user2) {
    char word[64];
    std::snprintf(word, sizeof word, format, value, static_cast<size_t>(user2));
    return word;
}

void OnChar(int32_t ch, uintptr_t user1, uintptr_t user2);
void OnOtherChar(int32_t ch, uintptr_t user1, uintptr_t user2);
int32_t OnBreak(int32_t kind, int32_t arg, uintptr_t user1, uintptr_t user2);

// What a So routine 1 may do to the record it was called from.  One of So
// routines 1 and 5 is always installed, so that every line end reaches the
// host.
void ChangeCharSide(Host *h, uintptr_t user1, uintptr_t user2) {
    switch (h->Pick(400)) {
    case 0: VwSetUser(user1, user2 + 1, h->proc); break;
    case 1: VwSetSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&OnOtherChar), h->proc); break;
    case 2:
        VwSetSoRtn(VW_SO_CHAR, nullptr, h->proc);
        VwSetSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&OnBreak), h->proc);
        break;
    default: break;
    }
}

// A loop that never gets past its lines is stopped at its next line end,
// its trace unlike any other.
bool Runaway(Host *h) {
    if (h->calls < 300000) return false;
    VwSetSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&OnBreak), h->proc);
    return true;
}

void OnChar(int32_t ch, uintptr_t user1, uintptr_t user2) {
    Host *h = From(user1);
    h->Add(Word("c%d/%zu", ch, user2));
    if (Runaway(h)) return;
    ChangeCharSide(h, user1, user2);
}

void OnOtherChar(int32_t ch, uintptr_t user1, uintptr_t user2) {
    Host *h = From(user1);
    h->Add(Word("C%d/%zu", ch, user2));
    if (Runaway(h)) return;
    if (h->Pick(30) == 0) VwSetSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&OnChar), h->proc);
    ChangeCharSide(h, user1, user2);
}

int32_t OnBreak(int32_t kind, int32_t arg, uintptr_t user1, uintptr_t user2) {
    Host *h = From(user1);
    const uint32_t at = h->Tell();
    h->Add("<" + std::to_string(kind) + "," + std::to_string(arg) + ">/" + std::to_string(user2) +
           "@" + std::to_string(at));
    h->lineStarts.push_back(at);
    switch (h->Pick(24)) {
    case 0:
    case 1: {
        if (h->seeksLeft-- <= 0) break;
        const uint32_t back = h->lineStarts[h->Pick(static_cast<uint32_t>(h->lineStarts.size()))];
        h->Add("seek" + std::to_string(back) + "=" +
               std::to_string(VwStreamSeek(h->stream, &back)));
        break;
    }
    case 2: VwSetSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&OnChar), h->proc); break;
    case 3: VwSetUser(user1, user2 + 7, h->proc); break;
    case 4:
        VwSetSoRtn(VW_SO_BREAK, nullptr, h->proc);
        VwSetSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&OnChar), h->proc);
        break;
    default: break;
    }
    if (Runaway(h)) return 1;
    static const int32_t kAnswers[] = {1, 0x10000, 0x8000, -1, 0x20000};
    const uint32_t pick = h->Pick(16);
    return pick < 5 ? kAnswers[pick] : 0;
}

void OnReadSetup(int32_t a, uintptr_t user1, uintptr_t user2) {
    From(user1)->Add("<3:" + std::to_string(a) + ">/" + std::to_string(user2));
}

void OnReadBegin(int32_t a, int32_t b, int32_t c, int32_t d, uintptr_t user1, uintptr_t user2) {
    From(user1)->Add("<141:" + std::to_string(a) + "," + std::to_string(b) + "," +
                     std::to_string(c) + "," + std::to_string(d) + ">/" + std::to_string(user2));
}

// The scripted file behind a table that tells the Stream's position at
// every operation before passing it on.
struct TellingFile {
    VwHostFile ops;
    VwHostFile *inner;
    Host *host;
    // When set, each read and each seek from the start is checked: told the
    // position the file stands at, or the seek's target.
    const ScriptedFile *checked = nullptr;
    uint32_t checks = 0;
};

TellingFile *Telling(VwHostFile *f) { return reinterpret_cast<TellingFile *>(f); }

VwHostFile *Inner(VwHostFile *f) { return Telling(f)->inner; }

uint32_t Told(VwHostFile *f, const char *op) {
    Host *h = Telling(f)->host;
    const uint32_t at = h->Tell();
    h->Add(std::string(op) + "@" + std::to_string(at));
    return at;
}

void Check(VwHostFile *f, const char *op, uint32_t told, int64_t expected) {
    TellingFile *t = Telling(f);
    if (t->checked == nullptr) return;
    EXPECT_EQ(told, expected) << op << " call " << t->checked->calls().size();
    ++t->checks;
}

int32_t TRead(VwHostFile *f, void *buffer, uint32_t size, uint32_t *count) {
    const uint32_t at = Told(f, "read");
    if (Telling(f)->checked != nullptr) Check(f, "read", at, Telling(f)->checked->position());
    return Inner(f)->read(Inner(f), buffer, size, count);
}
int32_t TSeek(VwHostFile *f, int32_t origin, uint32_t offset) {
    const uint32_t at = Told(f, "seek");
    if (origin == VW_SEEK_SET) Check(f, "seek", at, offset);
    return Inner(f)->seek(Inner(f), origin, offset);
}
int32_t TTell(VwHostFile *f, uint32_t *position) {
    Told(f, "tell");
    return Inner(f)->tell(Inner(f), position);
}
int32_t TQuery(VwHostFile *f, int32_t code, uintptr_t arg) {
    Told(f, "query");
    return Inner(f)->query(Inner(f), code, arg);
}
int32_t TSeek64(VwHostFile *f, int32_t origin, int64_t offset) {
    Check(f, "seek64", Told(f, "seek64"), offset);
    return Inner(f)->seek64(Inner(f), origin, offset);
}
int32_t TTell64(VwHostFile *f, int64_t *position) {
    Told(f, "tell64");
    return Inner(f)->tell64(Inner(f), position);
}

TellingFile Wrap(VwHostFile *inner, Host *host) {
    TellingFile t{};
    t.ops.read = &TRead;
    t.ops.seek = &TSeek;
    t.ops.tell = &TTell;
    t.ops.query = &TQuery;
    t.ops.seek64 = inner->seek64 != nullptr ? &TSeek64 : nullptr;
    t.ops.tell64 = inner->tell64 != nullptr ? &TTell64 : nullptr;
    t.inner = inner;
    t.host = host;
    return t;
}

// The Proc and Stream of a lifecycle, for the Host to call back with.
bool Adopt(Host &host, const DocumentLifecycle &document) {
    host.proc = document.proc();
    host.stream = document.stream();
    EXPECT_NE(host.proc, nullptr);
    EXPECT_NE(host.stream, nullptr);
    return host.stream != nullptr;
}

// One whole document under the plan, read by `read`; its trace.
std::string Trace(const Plan &plan, ReadFn read) {
    ResetHost();
    ScriptedFile file(plan.letter);
    ArmHost(plan.host, file);

    Host host;
    host.plan = &plan;
    TellingFile telling = Wrap(file.file(), &host);
    {
        DocumentLifecycle document(&telling.ops, &ExpectHolds);
        if (!Adopt(host, document)) return host.trace;
        VwSetSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&OnChar), host.proc);
        VwSetSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&OnBreak), host.proc);
        VwSetSoRtn(VW_SO_READ_SETUP, reinterpret_cast<VwSoRtn>(&OnReadSetup), host.proc);
        VwSetSoRtn(VW_SO_READ_BEGIN, reinterpret_cast<VwSoRtn>(&OnReadBegin), host.proc);
        VwSetUser(reinterpret_cast<uintptr_t>(&host), 0, host.proc);

        host.Add("open=" + std::to_string(document.Open()));
        host.lineStarts.push_back(host.Tell());
        for (int n = 0; n < 4; ++n) {
            host.Add("read=" + std::to_string(read(host.stream, host.proc)));
            host.Add("at" + std::to_string(host.Tell()));
            if (host.Pick(3) == 0) {
                const uint32_t back =
                    host.lineStarts[host.Pick(static_cast<uint32_t>(host.lineStarts.size()))];
                host.Add("seek" + std::to_string(back) + "=" +
                         std::to_string(VwStreamSeek(host.stream, &back)));
            }
        }
    }
    return host.trace + "| " + file.CallText();
}

// A letter of random lines: words, spaces, dots and tags, line ends of
// both kinds, dropped control bytes and bytes above 127.
// Draws from a fixed sequence, the same on every platform.
class Draw {
public:
    explicit Draw(uint32_t seed) : engine_(seed) {}
    uint32_t operator()() { return static_cast<uint32_t>(engine_()); }

private:
    std::mt19937 engine_;
};

std::string RandomLetter(Draw &rng) {
    static const std::string kPieces[] = {
        "Dear", "Sir",  "the",  "order", " ",   " ",    "  ",  ".",
        ".",    "..",   ".GR",  ".FF",   ".FO", ".EG",  ".gr", ".G",
        "GR",   "FF",   "\n",   "\n",    "\n",  "\r\n", "\t",  std::string(1, '\0'),
        "\x80", "\xE9", "\xFF", "x",     ",",   "\x01", "\x1f"};
    // Appended piece by piece: GCC 12's -Wrestrict misreads `";" + to_string()`
    // on 32-bit targets.
    std::string letter = ";";
    letter += std::to_string(rng() % 1000);
    letter += ',';
    if (rng() % 4 == 0) letter += "header words";
    letter += rng() % 5 == 0 ? "\r\n" : "\n";
    const uint32_t pieces = rng() % 4 == 0 ? rng() % 3000 : rng() % 200;
    for (uint32_t i = 0; i < pieces; ++i) {
        letter += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
    }
    return letter;
}

Plan RandomPlan(uint32_t seed) {
    Draw rng(seed);
    Plan p;
    p.seed = seed;
    p.letter = RandomLetter(rng);
    DocumentPlan &h = p.host;
    h.optionSet = rng() % 3 == 0;
    h.optionKib = 1 + rng() % 3;
    h.queryAnswer = rng() % 4 == 0 ? 1 : 0;
    h.seek64Pair = rng() % 4 != 0;
    h.tellStoresNothing = rng() % 6 == 0;
    h.readLimit = rng() % 3 == 0 ? 0 : 1 + rng() % 40;
    if (rng() % 3 == 0) {
        h.fault.on = Fault::On::File;
        h.fault.fileOp = static_cast<FileOp>(rng() % kFileOpKinds);
        h.fault.at = 1 + rng() % 40;
        h.fault.persistent = rng() % 4 == 0;
    }
    return p;
}

// Where two traces first part, with some context.
std::string Parting(const std::string &a, const std::string &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const size_t from = i > 200 ? i - 200 : 0;
    return "\n  loop:      ..." + a.substr(from, 400) + "\n  reference: ..." + b.substr(from, 400);
}

TEST(ConversionLoop, MatchesTheByteAtATimeReferenceOnRandomLettersAndHosts) {
    uint64_t compared = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        const Plan plan = RandomPlan(seed);
        const std::string loop = Trace(plan, &VwStreamRead);
        const std::string reference = Trace(plan, &ReferenceRead);
        ASSERT_TRUE(loop == reference) << "seed " << seed << Parting(loop, reference);
        compared += loop.size();
    }
    std::printf("%llu bytes of trace compared\n", static_cast<unsigned long long>(compared));
}

// ---------------------------------------------------------------------------
// The positions, stated.

struct TellRow {
    const char *name;
    std::string body;            // after the 4-byte header ";1,\n"
    std::vector<uint32_t> told;  // at each So routine 5 call, in order
};

void PrintTo(const TellRow &row, std::ostream *os) { *os << row.name; }

int32_t TellingBreak(int32_t kind, int32_t, uintptr_t user1, uintptr_t) {
    Host *h = From(user1);
    h->lineStarts.push_back(h->Tell());
    h->Add(std::to_string(kind));
    return h->lineStarts.size() > 1000 ? 1 : 0;  // a loop that never gets past its lines
}
void Quiet(int32_t, uintptr_t, uintptr_t) {}

class TellInBreak : public ::testing::TestWithParam<TellRow> {};

// At every line end So routine 5 is told the first byte of the next line,
// and at the close the end of the data, whatever the reads' sizes: the
// runs of the loop end anywhere against the lines.
TEST_P(TellInBreak, IsTheFirstByteOfTheNextLine) {
    const TellRow &row = GetParam();
    for (const uint32_t limit : {0u, 1u, 2u, 3u, 5u}) {
        SCOPED_TRACE("reads of at most " + std::to_string(limit) + " bytes");
        ResetHost();
        ScriptedFile file(";1,\n" + row.body);
        file.SetReadLimit(limit);
        Plan plan;
        Host host;
        host.plan = &plan;
        DocumentLifecycle document(file.file(), &ExpectHolds);
        ASSERT_TRUE(Adopt(host, document));
        VwSetSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&Quiet), host.proc);
        VwSetSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&TellingBreak), host.proc);
        VwSetUser(reinterpret_cast<uintptr_t>(&host), 0, host.proc);
        ASSERT_EQ(document.Open(), VW_OPEN_LETTER);
        VwStreamRead(host.stream, host.proc);
        EXPECT_EQ(host.lineStarts, row.told) << "breaks " << host.trace;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TellInBreak,
    ::testing::Values(TellRow{"TwoLines", "ab\ncd\n", {7, 10, 10, 10}},
                      TellRow{"CarriageReturnsBeforeLineFeeds", "a\r\n\r\nb", {7, 9, 10, 10}},
                      TellRow{"EmptyLines", "\n\n\n", {5, 6, 7, 7, 7}},
                      TellRow{"LineFeedInsideADotCommandEndsNoLine", ".G\nR\nxy", {9, 11, 11}},
                      TellRow{"DotCommandThenLineFeed", ".FF\nabc", {8, 11, 11}},
                      TellRow{"LongLastLine", "x\nabcdefghij", {6, 16, 16}}),
    [](const auto &param) { return std::string(param.param.name); });

// At every host file call the Stream stands where its next byte will come
// from: a read is told the position it reads at, a seek from the start its
// target, also when the host moved its file in between.
TEST(TellInFileCalls, IsWhereTheNextByteComesFrom) {
    for (const bool moved : {false, true}) {
        for (const uint32_t limit : {0u, 1u, 7u}) {
            SCOPED_TRACE(std::string(moved ? "file moved before refills, " : "") +
                         "reads of at most " + std::to_string(limit));
            ResetHost();
            vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, 1);
            ScriptedFile file(";1,\n" + std::string(3000, 'x') + "\nlast line");
            file.SetReadLimit(limit);
            if (moved) file.SetMovedBeforeEachRefill(2);
            Plan plan;
            Host host;
            host.plan = &plan;
            TellingFile telling = Wrap(file.file(), &host);
            telling.checked = &file;
            DocumentLifecycle document(&telling.ops, &ExpectHolds);
            ASSERT_TRUE(Adopt(host, document));
            VwSetSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&TellingBreak), host.proc);
            VwSetUser(reinterpret_cast<uintptr_t>(&host), 0, host.proc);
            ASSERT_EQ(document.Open(), VW_OPEN_LETTER);
            VwStreamRead(host.stream, host.proc);
            const uint32_t mark = 100;
            VwStreamSeek(host.stream, &mark);
            VwStreamRead(host.stream, host.proc);

            EXPECT_GT(telling.checks, 6u);
        }
    }
}

}  // namespace
