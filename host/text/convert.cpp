// The So routines of the text path and the per-document sequence.
//
// Text: characters arrive one call each; the module passes a space before
// every break, so spaces are written like any character and trimmed back at
// the line end, which keeps lines free of trailing blanks.  Once a write of
// the output has failed, the break routines stop the conversion.
#include "convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vs_host_library {

namespace {

// The text routines write each character's byte as it stands, a test and
// a store with no branch on the byte, straight into the output block, in
// windows of kTextWindow bytes; a window's bytes go through the code page
// as it closes, in place where it is all ASCII, as English letters mostly
// are.  A branch per byte above 127 mispredicted on nearly every accented
// letter, a fifth of the time on a letter with 3% of them.
// Spaces are written like any character and trimmed at the line end, where
// the module always passes one; spaces at the end of a full window are
// moved into the next one, so that trimming never has to reach into text
// already put out.  A window of nothing but spaces is only counted:
// whether those spaces are text or trailing is known at the next window
// that holds text, or at the break.
struct TextState {
    char *cursor;
    char *limit;  // the window's end
    char *windowStart;
    const CodePage *page;
    Output *out;
    bool bytesAsTheyStand;         // raw: every byte is its own text
    bool writtenLineOpen = false;  // the text put out ends inside a line
    bool accents = false;          // the window put out last had bytes above 127
    uint64_t carriedSpaces = 0;    // spaces of whole windows that held only spaces
    char held[kTextWindow];        // a window's bytes while they go out through the code page

    TextState(Encoding encoding, Output *output)
        : page(&CodePageFor(encoding)), out(output), bytesAsTheyStand(encoding == Encoding::Raw) {
        OpenWindow();
    }
    __attribute__((noinline)) void WindowFull();
    __attribute__((noinline)) void WriteWindow(char *end);
    void OpenWindow();
    void PutOut(char *end);
    // Spaces still carried at the end trail the text.
    void Finish() {
        carriedSpaces = 0;
        PutOut(cursor);
    }
    void PutText(const char *from, const char *end);
};

void WriteSpaces(Output *out, uint64_t count) {
    while (count > 0) {
        char *at = out->cursor();
        const size_t room = static_cast<size_t>(out->limit() - at);
        const size_t part = static_cast<size_t>(std::min<uint64_t>(count, room));
        std::memset(at, ' ', part);
        out->CommitTo(at + part);
        if (part == room) out->Drain();
        count -= part;
    }
}

// A window of kTextWindow bytes at the end of the output, handed on first
// where less room is left; in `held` after a window with bytes above 127,
// since a letter with accents has them in nearly every window, which then
// go through the code page without being copied there first.
void TextState::OpenWindow() {
    if (accents) {
        windowStart = cursor = held;
        limit = held + kTextWindow;
        return;
    }
    if (static_cast<size_t>(out->limit() - out->cursor()) < kTextWindow) out->Drain();
    windowStart = cursor = out->cursor();
    limit = cursor + kTextWindow;
}

// Through the code page into the output, which is handed on as it fills.
void TextState::PutText(const char *from, const char *end) {
    while (from != end) {
        char *at = out->cursor();
        const size_t room = static_cast<size_t>(out->limit() - at);
        if (room < Utf8Room(1)) {
            out->Drain();
            continue;
        }
        const size_t part = std::min(static_cast<size_t>(end - from), (room - Utf8Room(0)) / 3);
        out->CommitTo(ToUtf8(*page, from, part, at));
        from += part;
    }
}

// Puts out the window's bytes up to `end`, after the carried spaces, which
// came before them on their line.
void TextState::PutOut(char *end) {
    const size_t n = static_cast<size_t>(end - windowStart);
    const bool asTheyStand = bytesAsTheyStand || AllAscii(windowStart, n);
    const bool inOutput = windowStart != held;
    accents = !asTheyStand;
    if (inOutput && carriedSpaces == 0 && asTheyStand) {
        out->CommitTo(end);
        return;
    }
    if (inOutput) {
        std::memcpy(held, windowStart, n);
        out->CommitTo(windowStart);
    }
    WriteSpaces(out, carriedSpaces);
    carriedSpaces = 0;
    if (asTheyStand)
        out->Write(held, n);
    else
        PutText(held, held + n);
}

// Puts out the window's text up to `end` (at least one byte, not a space)
// and starts the next window empty.
void TextState::WriteWindow(char *end) {
    writtenLineOpen = end[-1] != '\n';
    PutOut(end);
    OpenWindow();
}

void TextState::WindowFull() {
    char *end = cursor;
    while (end > windowStart && end[-1] == ' ') --end;
    const size_t trailing = static_cast<size_t>(cursor - end);
    if (end == windowStart) {
        carriedSpaces += trailing;  // nothing but spaces: not yet known to be text
        cursor = windowStart;
        return;
    }
    WriteWindow(end);
    std::memset(cursor, ' ', trailing);
    cursor += trailing;
}

TextState *Text(uintptr_t user1) { return reinterpret_cast<TextState *>(user1); }

__attribute__((noinline)) void TextCharInNextWindow(int32_t ch, uintptr_t user1) {
    TextState *t = Text(user1);
    t->WindowFull();
    *t->cursor++ = static_cast<char>(ch);
}

// One test and one store, and a cursor that waits on nothing but itself: a
// cursor that waited on a loaded entry's length cost 15% on an all-ASCII
// letter.  Aligned to a cache line: where the few instructions happened to
// straddle two, the same code ran 10% slower.
__attribute__((aligned(64))) void TextChar(int32_t ch, uintptr_t user1, uintptr_t) {
    TextState *t = Text(user1);
    char *at = t->cursor;
    if (__builtin_expect(at < t->limit, 1)) {
        *at = static_cast<char>(ch);
        t->cursor = at + 1;
        return;
    }
    TextCharInNextWindow(ch, user1);
}

int32_t TextBreak(int32_t kind, int32_t, uintptr_t user1, uintptr_t) {
    TextState *t = Text(user1);
    while (t->cursor > t->windowStart && t->cursor[-1] == ' ') --t->cursor;
    // Carried spaces are trailing when the window holds nothing after them,
    // and part of the line when it holds text: then they are written whole.
    if (t->cursor == t->windowStart)
        t->carriedSpaces = 0;
    else if (t->carriedSpaces != 0)
        t->WriteWindow(t->cursor);
    const bool lineOpen = t->cursor > t->windowStart ? t->cursor[-1] != '\n' : t->writtenLineOpen;
    // A line end always ends a line; the end of the document only ends an
    // unfinished one, so the text ends in exactly one newline.
    if (kind == 1 || lineOpen) {
        if (t->cursor == t->limit) t->WindowFull();
        *t->cursor++ = '\n';
    }
    return t->out->failed();  // nothing more can be written: stop
}

// --- Trace: one line per call, "<number> <arguments>" ------------------------

Output *Trace(uintptr_t user1) { return reinterpret_cast<Output *>(user1); }

void TraceLine(Output *out, const char *text) { out->Write(text, std::strlen(text)); }

void TraceChar(int32_t ch, uintptr_t user1, uintptr_t) {
    char line[32];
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
    return Trace(user1)->failed();
}
void TraceSection(int32_t a, int32_t b, int32_t c, uintptr_t user1, uintptr_t) {
    char line[48];
    std::snprintf(line, sizeof line, "18 %d %d %d\n", a, b, c);
    TraceLine(Trace(user1), line);
}
void TraceReadBegin(int32_t a, int32_t b, int32_t c, int32_t d, uintptr_t user1, uintptr_t) {
    char line[64];
    std::snprintf(line, sizeof line, "141 %d %d %d %d\n", a, b, c, d);
    TraceLine(Trace(user1), line);
}

template <typename F>
VwSoRtn Rtn(F *routine) {
    return reinterpret_cast<VwSoRtn>(routine);
}

}  // namespace

int OutcomeResult(Outcome outcome) {
    switch (outcome) {
    case Outcome::Converted: return VS_PCL_OK;
    case Outcome::NotLetter: return VS_PCL_NOT_LETTER;
    case Outcome::LooseHeader: return VS_PCL_NOT_LETTER_LOOSE_HEADER;
    case Outcome::NoMemory: break;
    }
    return VS_PCL_NO_MEMORY;
}

DocumentResult ConvertDocument(const ModuleApi &api, VwHostFile *file, Mode mode, Encoding encoding,
                               bool headerAccepted, Output &out) {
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

    TextState text(encoding, &out);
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

    char info[VW_FILEINFO_MIN_SIZE + 64] = {};
    const int32_t answer = api.open(stream, 0, nullptr, info, proc);
    result.formatName.assign(
        info + VW_FILEINFO_NAME_OFFSET,
        strnlen(info + VW_FILEINFO_NAME_OFFSET, sizeof info - VW_FILEINFO_NAME_OFFSET));
    if (answer != VW_OPEN_LETTER) {
        result.outcome = Outcome::NotLetter;
    } else {
        api.tell(stream, &result.bodyStart);
        if (!headerAccepted) {
            result.outcome = Outcome::LooseHeader;
        } else if (mode != Mode::Detect) {
            api.section(stream, proc);
            api.read(stream, proc);
        }
    }
    if (mode == Mode::Text) text.Finish();
    api.close(stream, proc);
    VwHostFile *back = nullptr;
    api.localDown(stream, &back);
    api.freeProc(proc);
    return result;
}

}  // namespace vs_host_library
