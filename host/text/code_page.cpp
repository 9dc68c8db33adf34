// The code page tables, built once from the rows below.
#include "code_page.h"

#include <strings.h>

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

void Set(CodePage *page, int byte, const char *utf8) {
    const size_t n = std::strlen(utf8);
    std::memcpy(page->entry[byte], utf8, n);
    page->entry[byte][3] = static_cast<char>(n);
}

CodePage Build(Encoding encoding) {
    CodePage page{};
    for (int b = 0; b < 256; ++b) {
        if (b < 128 || encoding == Encoding::Raw) {
            page.entry[b][0] = static_cast<char>(b);
            page.entry[b][3] = 1;
        } else if (encoding == Encoding::Latin1) {
            const char two[3] = {static_cast<char>(0xC0 | (b >> 6)),
                                 static_cast<char>(0x80 | (b & 0x3F)), 0};
            Set(&page, b, two);
        } else {
            Set(&page, b, kCp437High[b - 128]);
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
    {"cp437", Encoding::Cp437},   {"ibm437", Encoding::Cp437},      {"437", Encoding::Cp437},
    {"latin1", Encoding::Latin1}, {"iso-8859-1", Encoding::Latin1}, {"l1", Encoding::Latin1},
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

const CodePage &CodePageFor(Encoding encoding) {
    static const CodePage kCp437 = Build(Encoding::Cp437);
    static const CodePage kLatin1 = Build(Encoding::Latin1);
    static const CodePage kRaw = Build(Encoding::Raw);
    switch (encoding) {
    case Encoding::Latin1: return kLatin1;
    case Encoding::Raw: return kRaw;
    default: return kCp437;
    }
}

}  // namespace vs_host_library
