// Writing the manifest's lines.
#include "manifest.h"

#include <unistd.h>

#include <cstring>

#include "full_io.h"

namespace pcl2txt {

namespace {

// The length of the valid UTF-8 sequence at `p` (`left` bytes there), or 0
// when none starts there: no overlong form, no surrogate, nothing past
// U+10FFFF, as strict decoders (Python's among them) have it.
size_t Utf8Length(const unsigned char *p, size_t left) {
    struct Lead {
        unsigned char first, last;  // the lead bytes of this row
        unsigned char low, high;    // the range of the byte after the lead
        size_t length;
    };
    static const Lead kLeads[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
        {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
        {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    for (const Lead &lead : kLeads) {
        if (p[0] < lead.first || p[0] > lead.last) continue;
        if (left < lead.length || p[1] < lead.low || p[1] > lead.high) return 0;
        for (size_t i = 2; i < lead.length; ++i)
            if ((p[i] & 0xC0) != 0x80) return 0;
        return lead.length;
    }
    return 0;
}

// `prefix` and the byte in two hex digits: \u00XX for a control
// character, \udcXX for a byte that is no UTF-8.
void Escape(std::string *out, const char *prefix, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    *out += prefix;
    *out += kHex[byte >> 4];
    *out += kHex[byte & 15];
}

void Field(std::string *line, const char *name, const std::string &json) {
    *line += line->size() == 1 ? "\"" : ",\"";
    *line += name;
    *line += "\":";
    *line += json;
}

std::string NullOr(const std::string &text) { return text.empty() ? "null" : JsonString(text); }

}  // namespace

std::string JsonString(const std::string &bytes) {
    std::string json = "\"";
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (size_t i = 0, n = bytes.size(); i < n;) {
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const size_t length = Utf8Length(p + i, n - i);
            if (length == 0) {
                Escape(&json, "\\udc", c);
                ++i;
            } else {
                json.append(bytes, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\t': json += "\\t"; break;
        case '\r': json += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                Escape(&json, "\\u00", c);
            else
                json += static_cast<char>(c);
        }
    }
    return json + "\"";
}

Manifest::~Manifest() { vs_pcl_output_discard(file_); }

bool Manifest::Open(const std::string &path, vs_pcl_converter *converter, std::string *error) {
    path_ = path;
    converter_ = converter;
    if (path == "-") {
        fd_ = 1;
    } else if (vs_pcl_output_open(converter, path.c_str(), nullptr, 0, &file_) == VS_PCL_OK) {
        fd_ = vs_pcl_output_fd(file_);
    } else {
        const int errnum = vs_pcl_errno(converter);
        *error = errnum != 0 ? std::strerror(errnum) : vs_pcl_message(converter);
        return false;
    }
    open_ = true;
    return true;
}

void Manifest::Add(const ManifestEntry &entry) {
    std::string line = "{";
    Field(&line, "input", JsonString(entry.input));
    if (!entry.member.empty()) Field(&line, "member", JsonString(entry.member));
    Field(&line, "output", NullOr(entry.output));
    Field(&line, "verdict", std::string("\"") + entry.verdict + "\"");
    Field(&line, "reason", NullOr(entry.reason));
    Field(&line, "bytes_in", entry.read ? std::to_string(entry.bytesIn) : "null");
    Field(&line, "bytes_out", std::to_string(entry.bytesOut));
    Field(&line, "sha256", entry.read ? "\"" + entry.sha256 + "\"" : "null");
    held_ += line + "}\n";
    // Standard output as the run goes, a line at a time; a file in blocks.
    if (file_ == nullptr || held_.size() >= 64 * 1024) Flush();
}

int Manifest::Flush() {
    if (error_ == 0) error_ = vs_host::WriteAll(fd_, held_.data(), held_.size());
    held_.clear();
    return error_;
}

std::string Manifest::Finish() {
    if (!open_) return {};
    open_ = false;
    const std::string name = path_ == "-" ? std::string("standard output") : path_;
    if (Flush() != 0) return name + ": cannot write: " + std::strerror(error_);
    if (file_ == nullptr) return {};
    vs_pcl_output *file = file_;
    file_ = nullptr;
    if (vs_pcl_output_commit(converter_, file) == VS_PCL_OK) return {};
    return name + ": cannot write: " + std::strerror(vs_pcl_errno(converter_));
}

}  // namespace pcl2txt
