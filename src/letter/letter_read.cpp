// Converting a letter's body into So routine calls, line by line.  A dot
// command (a '.' at the start of a line, after spaces and dropped bytes, or
// after another dot command, and the two bytes after it) passes as text;
// the known tags only decide whether the last line gets its closing space.
//
// The bytes are taken through a cursor held in locals, so that the loop
// stores nothing per byte.  The Stream is brought up to date before each
// line-end break call, where the host may tell or seek; refills keep it
// right by themselves, and the data ends only at one.
#include <cassert>
#include <cstring>

#include "interface/proc.h"
#include "stream/stream.h"

using namespace vs_pcl;

namespace {

bool MatchesTag(const VwProc *proc, const char command[4]) {
    for (const char *tag : proc->tags) {
        if (tag != nullptr && std::strcmp(command, tag) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" {

int32_t VwStreamSection(VwStream *, VwProc *proc) {
    SoSection(proc);
    return 0;
}

int32_t VwStreamRead(VwStream *stream, VwProc *proc) {
    proc->stream = stream;
    SoReadBegin(proc);
    SoReadSetup(proc);

    StreamCursor cursor(stream);
    uint32_t lineCount = 0;  // its low 16 bits, read as signed, are the count
    bool tagMatched = false;
    int32_t b;
    // Two states: here no text has been seen since the line began or the
    // last dot command, so a '.' opens a command; the inner loop is the
    // rest of a line that has text, where every byte from 32 up is text.
    for (;;) {
        b = cursor.Take(stream);
        if (b == ' ') {
            SoChar(proc, b);
            ++lineCount;
            continue;
        }
        if (b == '.') {
            // The two bytes after the '.' belong to the command, a line
            // feed among them too.
            const int32_t second = cursor.Take(stream);
            const int32_t third = cursor.Take(stream);
            if (second >= 0 && third >= 0) {
                const char command[4] = {'.', static_cast<char>(second), static_cast<char>(third),
                                         '\0'};
                if (MatchesTag(proc, command)) tagMatched = true;
            }
            SoChar(proc, '.');
            if (second >= ' ') SoChar(proc, second);
            if (third >= ' ') SoChar(proc, third);
            lineCount += 3;
            continue;
        }
        if (b > ' ') {
            // The rest of a line that has text: every byte from 32 up is
            // text, any control byte but the line feed carries nothing.
            for (;;) {
                SoChar(proc, b);
                // The run of text left in the buffer, taken with nothing
                // per byte but the call, the run's end and the byte's
                // class, as the cheapest loop would, and counted once at
                // its end.  The same bytes taken through Take ran about
                // 15% slower with GCC, and their speed moved with the
                // code's alignment; this shape held with either compiler.
                const uint8_t *p = cursor.next;
                while (p != cursor.end && *p >= ' ') SoChar(proc, *p++);
                lineCount += 1 + static_cast<uint32_t>(p - cursor.next);
                cursor.next = p;
                b = cursor.Take(stream);  // a control byte, or a refill's first
                while (b != '\n' && b >= 0 && b < ' ') b = cursor.Take(stream);
                if (b < ' ') break;  // the line feed or the end
            }
        }
        if (b == '\n') {
            lineCount = 0;
            SoChar(proc, ' ');
            tagMatched = false;
            cursor.Publish(stream);
            if (SoBreakStops(proc, 1)) return 0;
            // The break routine may have moved the Stream.
            cursor = StreamCursor(stream);
        } else if (b < 0) {
            break;
        }
    }
    // The data ended at a refill, which left the Stream as it stands.
    assert(cursor.next == cursor.end && stream->remaining == 0);

    if (!tagMatched) SoChar(proc, ' ');
    if (static_cast<int16_t>(lineCount) <= 2) {
        if (!SoBreakStops(proc, 2)) SoBreakStops(proc, 2);
    } else {
        if (!SoBreakStops(proc, 1)) SoBreakStops(proc, 2);
    }
    return 0;
}

}  // extern "C"
