// The So routines of pcl2txt and the per-document sequence.
//
// Text: characters arrive one call each; the module passes a space before
// every break, so spaces are held back and dropped at a line end, which
// keeps lines free of trailing blanks without going back in the output.
#include "convert.h"

#include <cstdio>
#include <cstring>

namespace pcl2txt {

namespace {

// Converts, traces or detects one document by driving the module through its callbacks.
// ConvertDocument gets a proc and a stream, registers the text or the trace routines, and then
// opens, sections and reads, during which the routines write to the Output. They find their state
// through user1: a TextState on ConvertDocument's stack for text, the Output itself for a trace,
// so both must stay alive until the stream is closed. Detect goes no further than the answer of
// the open call.
struct TextState {
    Output *out;
    const CodePage *page;
    uint32_t pendingSpaces = 0;
    bool atLineStart = true;
};

TextState *Text(uintptr_t user1) { return reinterpret_cast<TextState *>(user1); }

void TextChar(int32_t ch, uintptr_t user1, uintptr_t) {
    TextState *t = Text(user1);
    if (ch == ' ') {
        // Held spaces leave atLineStart alone, so a last line of nothing but blanks counts as
        // empty and gets no newline at the document's end.
        ++t->pendingSpaces;
        return;
    }
    while (t->pendingSpaces != 0) {
        // Bounds each reservation whatever the run's length: 10000 spaces go out as 4096, 4096 and
        // 1808.
        const uint32_t part = t->pendingSpaces < 4096 ? t->pendingSpaces : 4096;
        std::memset(t->out->Reserve(part), ' ', part);
        t->out->Advance(part);
        t->pendingSpaces -= part;
    }
    // The cast keeps the low 8 bits, so the index stays within the 256 entries of the page.
    const uint8_t b = static_cast<uint8_t>(ch);
    // Copies a whole 4-byte entry but advances by its real length, so 4 bytes must be reserved
    // even for a one-byte character; the next write covers the surplus.
    std::memcpy(t->out->Reserve(4), t->page->bytes[b], 4);
    t->out->Advance(t->page->length[b]);
    t->atLineStart = false;
}

int32_t TextBreak(int32_t kind, int32_t, uintptr_t user1, uintptr_t) {
    TextState *t = Text(user1);
    t->pendingSpaces = 0;
    // A line end always ends a line; the end of the document only ends an
    // unfinished one, so the text ends in exactly one newline.
    if (kind == 1 || !t->atLineStart) {
        t->out->Put('\n');
        t->atLineStart = true;
    }
    return 0;
}

// --- Trace: one line per call, "<number> <arguments>" ------------------------

Output *Trace(uintptr_t user1) { return reinterpret_cast<Output *>(user1); }

void TraceLine(Output *out, const char *text) { out->Write(text, std::strlen(text)); }

void TraceChar(int32_t ch, uintptr_t user1, uintptr_t) {
    char line[32];
    // Space and control codes would be unclear in quotes, so they appear as numbers alone: 'A'
    // gives "1 65 'A'", a space "1 32".
    if (ch > ' ' && ch < 127)
        std::snprintf(line, sizeof line, "1 %d '%c'\n", ch, static_cast<char>(ch));
    else
        std::snprintf(line, sizeof line, "1 %d\n", ch);
    TraceLine(Trace(user1), line);
}
void TraceReadSetup(int32_t a, uintptr_t user1, uintptr_t) {
    char line[32];
    std::snprintf(line, sizeof line, "3 %d\n", a);
    TraceLine(Trace(user1), line);
}
int32_t TraceBreak(int32_t kind, int32_t arg, uintptr_t user1, uintptr_t) {
    char line[32];
    std::snprintf(line, sizeof line, "5 %d %d\n", kind, arg);
    TraceLine(Trace(user1), line);
    return 0;
}
void TraceSection(int32_t a, int32_t b, int32_t c, uintptr_t user1, uintptr_t) {
    char line[48];
    // Three values of at most 11 characters each make 40 bytes with the NUL, so nothing is cut.
    std::snprintf(line, sizeof line, "18 %d %d %d\n", a, b, c);
    TraceLine(Trace(user1), line);
}
void TraceReadBegin(int32_t a, int32_t b, int32_t c, int32_t d, uintptr_t user1, uintptr_t) {
    char line[64];
    std::snprintf(line, sizeof line, "141 %d %d %d %d\n", a, b, c, d);
    TraceLine(Trace(user1), line);
}

// The cast drops the routine's signature, so the compiler cannot check that a routine suits the
// VW_SO_ id it is registered under; that pairing has to be kept by hand.
template <typename F>
VwSoRtn Rtn(F *routine) {
    return reinterpret_cast<VwSoRtn>(routine);
}

}  // namespace

DocumentResult ConvertDocument(const ModuleApi &api, VwHostFile *file, Mode mode,
                               Encoding encoding, Output &out) {
    DocumentResult result;
    VwProc *proc = api.allocProc();
    if (proc == nullptr) {
        result.outcome = Outcome::NoMemory;
        return result;
    }
    VwStream *stream = nullptr;
    api.localUp(file, &stream, proc);
    if (stream == nullptr) {
        api.freeProc(proc);
        result.outcome = Outcome::NoMemory;
        return result;
    }

    TextState text{&out, &CodePageFor(encoding)};
    if (mode == Mode::Trace) {
        api.setSoRtn(VW_SO_CHAR, Rtn(&TraceChar), proc);
        api.setSoRtn(VW_SO_READ_SETUP, Rtn(&TraceReadSetup), proc);
        api.setSoRtn(VW_SO_BREAK, Rtn(&TraceBreak), proc);
        api.setSoRtn(VW_SO_SECTION, Rtn(&TraceSection), proc);
        api.setSoRtn(VW_SO_READ_BEGIN, Rtn(&TraceReadBegin), proc);
        api.setUser(reinterpret_cast<uintptr_t>(&out), 0, proc);
    } else {
        api.setSoRtn(VW_SO_CHAR, Rtn(&TextChar), proc);
        api.setSoRtn(VW_SO_BREAK, Rtn(&TextBreak), proc);
        api.setUser(reinterpret_cast<uintptr_t>(&text), 0, proc);
    }

    // Zeroed, and read with a bounded strnlen, so the name ends inside the buffer even if no NUL
    // follows it. It is copied before the answer is tested, so a refused document reports its
    // format name too.
    char info[VW_FILEINFO_MIN_SIZE + 64] = {};
    const int32_t answer = api.open(stream, 0, nullptr, info, proc);
    result.formatName.assign(info + VW_FILEINFO_NAME_OFFSET,
                             strnlen(info + VW_FILEINFO_NAME_OFFSET,
                                     sizeof info - VW_FILEINFO_NAME_OFFSET));
    if (answer != VW_OPEN_LETTER) {
        result.outcome = Outcome::NotLetter;
    } else if (mode != Mode::Detect) {
        api.section(stream, proc);
        api.read(stream, proc);
    }
    // A refused document comes through here as well. Release runs in reverse order of setup: the
    // stream is closed and taken down while its proc still exists.
    api.close(stream, proc);
    VwHostFile *back = nullptr;
    api.localDown(stream, &back);
    api.freeProc(proc);
    return result;
}

}  // namespace pcl2txt
