// Converting a letter's body into So routine calls, line by line.  A dot
// command (a '.' at the start of a line or after another dot command, and
// the two bytes after it) passes as text; the known tags only decide
// whether the last line gets its closing space.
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

    uint16_t lineCount = 0;  // read as signed 16-bit: it wraps at 32768
    bool tagMatched = false;
    bool textSeen = false;
    for (;;) {
        const int32_t b = StreamGetByte(stream);
        if (__builtin_expect(b >= ' ', 1)) {
            if (__builtin_expect(b == '.', 0) && !textSeen) {
                // The two bytes after the '.' belong to the command, a line
                // feed among them too.
                const int32_t second = StreamGetByte(stream);
                const int32_t third = StreamGetByte(stream);
                if (second >= 0 && third >= 0) {
                    const char command[4] = {'.', static_cast<char>(second),
                                             static_cast<char>(third), '\0'};
                    if (MatchesTag(proc, command)) tagMatched = true;
                }
                SoChar(proc, '.');
                if (second >= ' ') SoChar(proc, second);
                if (third >= ' ') SoChar(proc, third);
                lineCount = static_cast<uint16_t>(lineCount + 3);
                continue;  // textSeen stays clear: a '.' may open the next one

            }
            SoChar(proc, b);
            lineCount = static_cast<uint16_t>(lineCount + 1);
            if (b != ' ') textSeen = true;
        } else if (b == '\n') {
            lineCount = 0;
            SoChar(proc, ' ');
            tagMatched = false;
            if (SoBreakStops(proc, 1)) return 0;
            textSeen = false;
        } else if (b < 0) {
            break;
        }
        // Any other control byte carries nothing.
    }

    if (!tagMatched) SoChar(proc, ' ');
    if (static_cast<int16_t>(lineCount) <= 2) {
        if (!SoBreakStops(proc, 2)) SoBreakStops(proc, 2);
    } else {
        if (!SoBreakStops(proc, 1)) SoBreakStops(proc, 2);
    }
    return 0;
}

}  // extern "C"
