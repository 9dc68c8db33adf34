// Quoting file names for messages.
#include "quote.h"

#include <cstdio>
#include <cstring>

namespace pcl2txt {

namespace {

// Bytes from 0x80 up pass, so UTF-8 names stay unquoted; a space or a quote does not.
bool PlainByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("+,-./:=@_%^", c) != nullptr || c >= 0x80;
}

bool ControlByte(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string QuotedName(const std::string &name) {
    // An empty name is not plain and comes out as '', so it stays visible in a message.
    bool plain = !name.empty();
    // strchr also matches the terminator of its string, so PlainByte accepts NUL and it must be
    // ruled out here.
    for (unsigned char c : name) plain = plain && PlainByte(c) && c != '\0';
    if (plain) return name;
    // 'text', with each ' as '\'' and each run of control bytes as $'\ooo'
    // between quoted parts.
    std::string quoted = "'";
    // Tells whether a '...' part is open. The name a, newline, b gives 'a'$'\n''b'.
    bool inQuotes = true;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (ControlByte(c)) {
            if (inQuotes) quoted += "'";
            quoted += "$'";
            for (; i < name.size() && ControlByte(static_cast<unsigned char>(name[i])); ++i) {
                static const char kNamed[] = "\a\b\t\n\v\f\r";
                static const char kLetters[] = "abtnvfr";
                const unsigned char b = static_cast<unsigned char>(name[i]);
                // NUL would match kNamed's terminator, so it skips the lookup and becomes \000. A
                // newline is found at index 3, the n of kLetters.
                const char *named = b != 0 ? std::strchr(kNamed, b) : nullptr;
                char escape[8];
                if (named != nullptr)
                    std::snprintf(escape, sizeof escape, "\\%c", kLetters[named - kNamed]);
                else
                    std::snprintf(escape, sizeof escape, "\\%03o", b);
                quoted += escape;
            }
            // The run stopped one past its last control byte; stepping back lets the outer ++i
            // land on that next byte.
            --i;
            quoted += "'";
            inQuotes = false;
            continue;
        }
        if (!inQuotes) quoted += "'";
        inQuotes = true;
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += static_cast<char>(c);
    }
    if (inQuotes) quoted += "'";
    return quoted;
}

std::string Message(const std::string &name, const std::string &cause) {
    return "pcl2txt: " + QuotedName(name) + ": " + cause + "\n";
}

}  // namespace pcl2txt
