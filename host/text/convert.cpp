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
#include <string>

namespace vs_host_library {

namespace {

// The text routines write straight into the output block through a cursor
// of their own, so an ASCII character costs a test and a store, any other
// a table load and a store.  Spaces are written like any character and
// trimmed at the line end, where the module always passes one; spaces at
// the end of a full block are moved into the next one, so that trimming
// never has to reach into output already written.  A block of nothing but spaces is only counted:
// whether those spaces are text or trailing is known at the next block that holds text, or at the
// break.
struct TextState {
    char *cursor;
    char *entryEnd;  // a whole entry fits below it: limit - 3
    char *limit;
    char *blockStart;
    const CodePage *page;
    Output *out;
    uint64_t carriedSpaces = 0;    // spaces of whole blocks that held only spaces
    bool writtenLineOpen = false;  // the text written out ends inside a line

    __attribute__((noinline)) void NextBlock();
    __attribute__((noinline)) void WriteBlock(char *end);
    void CommitTo() { out->CommitTo(cursor); }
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

// Hands the block's text up to `end` (at least one byte, not a space) to
// the output, after the carried spaces, which came before it on its line,
// and starts the next block empty.
void TextState::WriteBlock(char *end) {
    if (carriedSpaces != 0) {
        const std::string text(blockStart, end);
        out->CommitTo(blockStart);
        WriteSpaces(out, carriedSpaces);
        carriedSpaces = 0;
        out->Write(text.data(), text.size());
    } else {
        out->CommitTo(end);
    }
    writtenLineOpen = end[-1] != '\n';
    out->Drain();
    blockStart = cursor = out->cursor();
    limit = out->limit();
    entryEnd = limit - 3;
}

void TextState::NextBlock() {
    char *end = cursor;
    while (end > blockStart && end[-1] == ' ') --end;
    const size_t trailing = static_cast<size_t>(cursor - end);
    if (end == blockStart) {
        carriedSpaces += trailing;  // nothing but spaces: not yet known to be text
        cursor = blockStart;
        return;
    }
    WriteBlock(end);
    std::memset(cursor, ' ', trailing);
    cursor += trailing;
}

TextState *Text(uintptr_t user1) { return reinterpret_cast<TextState *>(user1); }

void PutEntry(TextState *t, int32_t ch) {
    const char *entry = t->page->entry[static_cast<uint8_t>(ch)];
    std::memcpy(t->cursor, entry, 4);
    t->cursor += EntryLength(entry);
}

__attribute__((noinline)) void TextCharInNextBlock(TextState *t, int32_t ch) {
    t->NextBlock();
    PutEntry(t, ch);
}

// The rare cases: a byte above 127, which takes its code page entry (a
// leaf), and a block change (a tail call).  The block changes where it did
// before the ASCII case was split off, so a sink is handed the same blocks.
// Its arguments stand where TextChar's do, so that the jump moves none.
__attribute__((noinline)) void TextCharRare(int32_t ch, uintptr_t user1) {
    TextState *t = Text(user1);
    if (t->cursor >= t->entryEnd) return TextCharInNextBlock(t, ch);
    PutEntry(t, ch);
}

// The common case, bytes 0 to 127, which every code page writes as they
// stand: one test, one store, and a cursor that waits on nothing but
// itself; a cursor that waits on the entry's length, loaded, cost 15% on
// an all-ASCII letter.  Anything else is a tail call.  Aligned to a cache
// line: where the few instructions happened to straddle two, the same code
// ran 10% slower.
__attribute__((aligned(64))) void TextChar(int32_t ch, uintptr_t user1, uintptr_t) {
    TextState *t = Text(user1);
    char *at = t->cursor;
    if (__builtin_expect(static_cast<uint32_t>(ch) < 128 && at < t->entryEnd, 1)) {
        *at = static_cast<char>(ch);
        t->cursor = at + 1;
        return;
    }
    TextCharRare(ch, user1);
}

int32_t TextBreak(int32_t kind, int32_t, uintptr_t user1, uintptr_t) {
    TextState *t = Text(user1);
    while (t->cursor > t->blockStart && t->cursor[-1] == ' ') --t->cursor;
    // Carried spaces are trailing when the block holds nothing after them,
    // and part of the line when it holds text: then they are written whole.
    if (t->cursor == t->blockStart)
        t->carriedSpaces = 0;
    else if (t->carriedSpaces != 0)
        t->WriteBlock(t->cursor);
    const bool lineOpen = t->cursor > t->blockStart ? t->cursor[-1] != '\n' : t->writtenLineOpen;
    // A line end always ends a line; the end of the document only ends an
    // unfinished one, so the text ends in exactly one newline.
    if (kind == 1 || lineOpen) {
        if (t->cursor == t->limit) t->NextBlock();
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

    TextState text{out.cursor(), out.limit() - 3,        out.limit(),
                   out.cursor(), &CodePageFor(encoding), &out};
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
    if (mode == Mode::Text) text.CommitTo();
    api.close(stream, proc);
    VwHostFile *back = nullptr;
    api.localDown(stream, &back);
    api.freeProc(proc);
    return result;
}

}  // namespace vs_host_library
