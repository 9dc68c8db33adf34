// The code page tables, built once from the rows below, and the names
// each encoding is known by.
#include "code_page.h"

#include <strings.h>

#include <array>
#include <cstring>

namespace vs_host_library {

namespace {

// Code page 437, bytes 0x80 to 0xFF, sixteen to a row.
const char *const kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 8x
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",       // 9x
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",       // Ax
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // Bx
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // Cx
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // Dx
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",       // Ex
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // Fx
};

// Code page 850, DOS in Western Europe.
const char *const kCp850High[128] = {
    "Ç",      "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 8x
    "É",      "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "ø", "£", "Ø", "×", "ƒ",       // 9x
    "á",      "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "®", "¬", "½", "¼", "¡", "«", "»",       // Ax
    "░",      "▒", "▓", "│", "┤", "Á", "Â", "À", "©", "╣", "║", "╗", "╝", "¢", "¥", "┐",       // Bx
    "└",      "┴", "┬", "├", "─", "┼", "ã", "Ã", "╚", "╔", "╩", "╦", "╠", "═", "╬", "¤",       // Cx
    "ð",      "Ð", "Ê", "Ë", "È", "ı", "Í", "Î", "Ï", "┘", "┌", "█", "▄", "¦", "Ì", "▀",       // Dx
    "Ó",      "ß", "Ô", "Ò", "õ", "Õ", "µ", "þ", "Þ", "Ú", "Û", "Ù", "ý", "Ý", "¯", "´",       // Ex
    "\u00AD", "±", "‗", "¾", "¶", "§", "÷", "¸", "°", "¨", "·", "¹", "³", "²", "■", "\u00A0",  // Fx
};
// Code page 852, DOS in Central Europe.
const char *const kCp852High[128] = {
    "Ç",      "ü", "é", "â", "ä", "ů", "ć", "ç", "ł", "ë", "Ő", "ő", "î", "Ź", "Ä", "Ć",       // 8x
    "É",      "Ĺ", "ĺ", "ô", "ö", "Ľ", "ľ", "Ś", "ś", "Ö", "Ü", "Ť", "ť", "Ł", "×", "č",       // 9x
    "á",      "í", "ó", "ú", "Ą", "ą", "Ž", "ž", "Ę", "ę", "¬", "ź", "Č", "ş", "«", "»",       // Ax
    "░",      "▒", "▓", "│", "┤", "Á", "Â", "Ě", "Ş", "╣", "║", "╗", "╝", "Ż", "ż", "┐",       // Bx
    "└",      "┴", "┬", "├", "─", "┼", "Ă", "ă", "╚", "╔", "╩", "╦", "╠", "═", "╬", "¤",       // Cx
    "đ",      "Đ", "Ď", "Ë", "ď", "Ň", "Í", "Î", "ě", "┘", "┌", "█", "▄", "Ţ", "Ů", "▀",       // Dx
    "Ó",      "ß", "Ô", "Ń", "ń", "ň", "Š", "š", "Ŕ", "Ú", "ŕ", "Ű", "ý", "Ý", "ţ", "´",       // Ex
    "\u00AD", "˝", "˛", "ˇ", "˘", "§", "÷", "¸", "°", "¨", "˙", "ű", "Ř", "ř", "■", "\u00A0",  // Fx
};
// Code page 865, DOS in Denmark and Norway.
const char *const kCp865High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 8x
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "ø", "£", "Ø", "₧", "ƒ",       // 9x
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "¤",       // Ax
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // Bx
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // Cx
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // Dx
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",       // Ex
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // Fx
};
// Code page 866, DOS in Russia.
const char *const kCp866High[128] = {
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",       // 8x
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",       // 9x
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",       // Ax
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // Bx
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // Cx
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // Dx
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",       // Ex
    "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў", "°", "∙", "·", "√", "№", "¤", "■", "\u00A0",  // Fx
};
// Windows-1252, Latin-1 with printable characters in place of most C1
// controls; the five bytes it leaves undefined stay the C1 controls
// Latin-1 makes of them.
const char *const kCp1252High[128] = {
    "€",        "\xC2\x81", "‚", "ƒ", "„", "…",        "†", "‡",
    "ˆ",        "‰",        "Š", "‹", "Œ", "\xC2\x8D", "Ž", "\xC2\x8F",  // 8x
    "\xC2\x90", "‘",        "’", "“", "”", "•",        "–", "—",
    "˜",        "™",        "š", "›", "œ", "\xC2\x9D", "ž", "Ÿ",  // 9x
    "\u00A0",   "¡",        "¢", "£", "¤", "¥",        "¦", "§",
    "¨",        "©",        "ª", "«", "¬", "\u00AD",   "®", "¯",  // Ax
    "°",        "±",        "²", "³", "´", "µ",        "¶", "·",
    "¸",        "¹",        "º", "»", "¼", "½",        "¾", "¿",  // Bx
    "À",        "Á",        "Â", "Ã", "Ä", "Å",        "Æ", "Ç",
    "È",        "É",        "Ê", "Ë", "Ì", "Í",        "Î", "Ï",  // Cx
    "Ð",        "Ñ",        "Ò", "Ó", "Ô", "Õ",        "Ö", "×",
    "Ø",        "Ù",        "Ú", "Û", "Ü", "Ý",        "Þ", "ß",  // Dx
    "à",        "á",        "â", "ã", "ä", "å",        "æ", "ç",
    "è",        "é",        "ê", "ë", "ì", "í",        "î", "ï",  // Ex
    "ð",        "ñ",        "ò", "ó", "ô", "õ",        "ö", "÷",
    "ø",        "ù",        "ú", "û", "ü", "ý",        "þ", "ÿ",  // Fx
};

// Each code page's bytes 0x80 to 0xFF; Latin-1 and raw need no table.
const struct {
    Encoding encoding;
    const char *const *high;
} kHighHalves[] = {
    {Encoding::Cp437, kCp437High}, {Encoding::Cp850, kCp850High}, {Encoding::Cp852, kCp852High},
    {Encoding::Cp865, kCp865High}, {Encoding::Cp866, kCp866High}, {Encoding::Cp1252, kCp1252High},
};

void Set(CodePage *page, int byte, const char *utf8) {
    const size_t n = std::strlen(utf8);
    std::memcpy(page->entry[byte], utf8, n);
    page->entry[byte][3] = static_cast<char>(n);
}

CodePage Build(Encoding encoding) {
    const char *const *high = nullptr;
    for (const auto &half : kHighHalves)
        if (half.encoding == encoding) high = half.high;
    CodePage page{};
    for (int b = 0; b < 256; ++b) {
        if (b < 128 || encoding == Encoding::Raw) {
            page.entry[b][0] = static_cast<char>(b);
            page.entry[b][3] = 1;
        } else if (high != nullptr) {
            Set(&page, b, high[b - 128]);
        } else {  // Latin-1: the byte is its code point
            const char two[3] = {static_cast<char>(0xC0 | (b >> 6)),
                                 static_cast<char>(0x80 | (b & 0x3F)), 0};
            Set(&page, b, two);
        }
    }
    return page;
}

}  // namespace

// The names people write for each encoding, matched in any letter case;
// each encoding's names stand together.
const struct {
    const char *name;
    Encoding encoding;
} kEncodingNames[] = {
    {"cp437", Encoding::Cp437},   {"ibm437", Encoding::Cp437},        {"437", Encoding::Cp437},
    {"cp850", Encoding::Cp850},   {"ibm850", Encoding::Cp850},        {"850", Encoding::Cp850},
    {"cp852", Encoding::Cp852},   {"ibm852", Encoding::Cp852},        {"852", Encoding::Cp852},
    {"cp865", Encoding::Cp865},   {"ibm865", Encoding::Cp865},        {"865", Encoding::Cp865},
    {"cp866", Encoding::Cp866},   {"ibm866", Encoding::Cp866},        {"866", Encoding::Cp866},
    {"cp1252", Encoding::Cp1252}, {"windows-1252", Encoding::Cp1252}, {"1252", Encoding::Cp1252},
    {"latin1", Encoding::Latin1}, {"iso-8859-1", Encoding::Latin1},   {"l1", Encoding::Latin1},
    {"raw", Encoding::Raw},
};

bool ParseEncoding(const std::string &name, Encoding *encoding) {
    for (const auto &entry : kEncodingNames) {
        if (strcasecmp(name.c_str(), entry.name) == 0) {
            *encoding = entry.encoding;
            return true;
        }
    }
    return false;
}

std::string UnknownEncoding(const std::string &name) {
    std::string names = "unknown encoding '" + name + "' (";
    for (size_t i = 0; i < sizeof kEncodingNames / sizeof kEncodingNames[0]; ++i) {
        if (i != 0)
            names += kEncodingNames[i].encoding == kEncodingNames[i - 1].encoding ? ", " : "; ";
        names += kEncodingNames[i].name;
    }
    return names + ")";
}

namespace {

// Bytes above 127 are what a code page changes; the rest it writes as they
// stand.
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Eight bytes, the first lowest, on either byte order: a byte's place in
// the word is then its place in memory.
uint64_t Word(const char *at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) word = __builtin_bswap64(word);
    return word;
}

char *PutByte(const CodePage &page, char byte, char *to) {
    const char *entry = page.entry[static_cast<uint8_t>(byte)];
    std::memcpy(to, entry, 4);
    return to + EntryLength(entry);
}

// An entry as one word, stored back as it was loaded; its length is its
// last byte in memory on either byte order.
uint32_t EntryWord(const CodePage &page, char byte) {
    uint32_t entry;
    std::memcpy(&entry, page.entry[static_cast<uint8_t>(byte)], 4);
    return entry;
}
unsigned WordLength(uint32_t entry) {
    return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? entry & 0xFF : entry >> 24;
}

// A bit for each of sixteen bytes above 127: bit 8k + 6 for byte k, bit
// 8k + 7 for byte 8 + k.
uint64_t HighBits(const char *bytes) {
    return (Word(bytes) & kHighBits) >> 1 | (Word(bytes + 8) & kHighBits);
}

// The byte that the lowest bit of `high` (not 0) stands for.
unsigned LowestByte(uint64_t high) {
    const unsigned bit = static_cast<unsigned>(__builtin_ctzll(high));
    return bit / 8 + (bit & 1) * 8;
}

// The entry of the byte at `at` over its place in `to`, and the sixteen
// bytes after it moved along by the entry's extra length; returns the
// entry's length.
inline __attribute__((always_inline)) unsigned PutHighAt(const CodePage &page, const char *bytes,
                                                         size_t at, char *to) {
    const uint32_t entry = EntryWord(page, bytes[at]);
    std::memcpy(to + at, &entry, 4);
    const unsigned length = WordLength(entry);
    std::memcpy(to + at + length, bytes + at + 1, 16);
    return length;
}

// Bytes above 127 where a letter has accents stand one in many: one among
// sixteen goes out without a branch on where it stands, all sixteen as
// they are, then its entry over it.  A branch on each such byte
// mispredicted on nearly every one.  The highest bit of `high`, for the
// last byte, stands in where none is: its entry is itself.
inline __attribute__((always_inline)) char *PutOneHigh(const CodePage &page, const char *bytes,
                                                       uint64_t high, char *to) {
    std::memcpy(to, bytes, 16);
    return to + 15 + PutHighAt(page, bytes, LowestByte(high | uint64_t{1} << 63), to);
}

// Two bytes above 127 among sixteen, at `first` and then `second`.
char *PutTwoHigh(const CodePage &page, const char *bytes, size_t first, size_t second, char *to) {
    std::memcpy(to, bytes, 16);
    const unsigned moved = PutHighAt(page, bytes, first, to) - 1;
    return to + 15 + moved + PutHighAt(page, bytes, second, to + moved);
}

// Sixteen bytes with two or more above 127, one in twelve at 3% of them:
// two, by far the most of these, go out without a further branch; three
// or more byte by byte.
__attribute__((noinline)) char *PutManyHigh(const CodePage &page, const char *bytes, uint64_t high,
                                            char *to) {
    const uint64_t rest = high & (high - 1);
    if ((rest & (rest - 1)) == 0) {
        const unsigned a = LowestByte(high), b = LowestByte(rest);
        return PutTwoHigh(page, bytes, a < b ? a : b, a < b ? b : a, to);
    }
    for (int i = 0; i < 16; ++i) to = PutByte(page, bytes[i], to);
    return to;
}

// Sixteen bytes, 32 readable.
inline __attribute__((always_inline)) char *PutSixteen(const CodePage &page, const char *bytes,
                                                       char *to) {
    const uint64_t high = HighBits(bytes);
    if ((high & (high - 1)) != 0) return PutManyHigh(page, bytes, high, to);
    return PutOneHigh(page, bytes, high, to);
}

bool NoneHigh64(const char *bytes) {
    const uint64_t any = Word(bytes) | Word(bytes + 8) | Word(bytes + 16) | Word(bytes + 24) |
                         Word(bytes + 32) | Word(bytes + 40) | Word(bytes + 48) | Word(bytes + 56);
    return (any & kHighBits) == 0;
}

}  // namespace

// In runs of 256 bytes, each a loop the compiler makes vector-wide, so
// that text with accents is known for it at its first.
bool AllAscii(const char *bytes, size_t n) {
    constexpr size_t kRun = 256;
    size_t i = 0;
    for (; i + kRun <= n; i += kRun) {
        unsigned char any = 0;
        for (size_t k = 0; k < kRun; ++k) any |= static_cast<unsigned char>(bytes[i + k]);
        if (any >= 128) return false;
    }
    unsigned char any = 0;
    for (; i < n; ++i) any |= static_cast<unsigned char>(bytes[i]);
    return any < 128;
}

// Sixteen bytes at a time.  Where accents are few, as in a letter with one
// byte in a hundred above 127 or fewer, most runs of 64 bytes hold none
// and are copied as they stand; where they are as many as 3%, a run holds
// none one time in seven, and the test on each run mispredicts more than
// the copy saves.  Which of the two a text is, its first 512 bytes say.
char *ToUtf8(const CodePage &page, const char *bytes, size_t n, char *to) {
    constexpr int kRuns = 8;
    const char *const end = bytes + n;
    int clean = 0;
    if (n >= 64 * kRuns)
        for (int i = 0; i < kRuns; ++i) clean += NoneHigh64(bytes + 64 * i);
    if (clean >= kRuns / 2) {
        while (end - bytes >= 80) {  // the run's last sixteen need 32 readable
            if (NoneHigh64(bytes)) {
                std::memcpy(to, bytes, 64);
                to += 64;
                bytes += 64;
                continue;
            }
            for (int i = 0; i < 4; ++i, bytes += 16) to = PutSixteen(page, bytes, to);
        }
    }
    for (; end - bytes >= 32; bytes += 16) to = PutSixteen(page, bytes, to);
    while (bytes != end) to = PutByte(page, *bytes++, to);
    return to;
}

const CodePage &CodePageFor(Encoding encoding) {
    static const auto kPages = [] {
        std::array<CodePage, kEncodingCount> pages;
        for (size_t e = 0; e < kEncodingCount; ++e) pages[e] = Build(static_cast<Encoding>(e));
        return pages;
    }();
    return kPages[static_cast<size_t>(encoding)];
}

}  // namespace vs_host_library
