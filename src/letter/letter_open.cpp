// Recognising a letter.  Only the header line is looked at: the first ';',
// the number up to the first ',' after it, and the first line feed after
// that, all within the file's size and with at least one byte after them.
// The rule is loose on purpose (no byte is checked for being a digit):
// stored letters rely on it.
#include <cstring>

#include "interface/proc.h"
#include "stream/stream.h"

using namespace vs_pcl;

namespace {

const uint8_t kFileInfoKind[8] = {0x78, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00};

// Scans the header line from the Stream's position; every byte taken,
// the end-of-data value included, counts towards size.
int32_t ScanHeader(VwStream *stream, uint32_t size, VwProc *proc) {
    uint32_t taken = 0;
    int32_t ch;
    do {
        ch = StreamGetByte(stream);
        ++taken;
    } while (ch != ';' && taken < size);

    uint32_t value = 0;  // wraps modulo 2^32
    ch = StreamGetByte(stream);
    ++taken;
    while (ch != ',' && taken < size) {
        value = value * 10u + static_cast<uint32_t>(ch - '0');
        ch = StreamGetByte(stream);
        ++taken;
    }
    proc->headerValue = static_cast<int32_t>(value);

    if (taken < size) {
        do {
            ch = StreamGetByte(stream);
            ++taken;
        } while (ch != '\n' && taken < size);
    }
    return taken < size ? VW_OPEN_LETTER : VW_OPEN_NOT_LETTER;
}

}  // namespace

extern "C" int32_t VwStreamOpen(VwStream *stream, int32_t, void *, void *fileInfo, VwProc *proc) {
    uint8_t *info = static_cast<uint8_t *>(fileInfo);
    std::memcpy(info, kFileInfoKind, sizeof kFileInfoKind);
    std::memcpy(info + VW_FILEINFO_NAME_OFFSET, VwPclId.name, std::strlen(VwPclId.name) + 1);

    proc->saveWord = 0;
    proc->stream = stream;
    proc->openCode = 7;
    for (int i = 0; i < 4; ++i) proc->tags[i] = VwPclInit[i];

    // The size is where the host says the end is; when it cannot say, the
    // Stream keeps its position and the size is that (0 for a new Stream).
    StreamReposition(stream, 0, VW_SEEK_END);
    const uint32_t size = StreamPosition(stream);
    StreamReposition(stream, 0, VW_SEEK_SET);

    proc->headerValue = 0;
    return ScanHeader(stream, size, proc);
}
