// The page's entry points: one file in memory through the host's text
// path, judged as pcl2txt judges it.  This is the one place the page runs
// a document.
#include "vs_pcl_web.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "code_page.h"
#include "convert.h"
#include "header_check.h"
#include "host_files.h"
#include "linked_module.h"

namespace {

using vs_host_library::Encoding;
using vs_host_library::Mode;
using vs_host_library::Outcome;

// Hands each block on to the page, with how far the module has read.
class PageSink final : public vs_host_library::ByteSink {
public:
    explicit PageSink(const vs_host::MemoryFile &file) : file_(file) {}
    int Put(const char *data, size_t n) override {
        vs_pcl_web_text(data, n, static_cast<size_t>(file_.position));
        return 0;
    }

private:
    const vs_host::MemoryFile &file_;
};

// Where the caller wants the format name or the reason.
struct Detail {
    char *text;
    size_t size;

    int Answer(int code, const std::string &value) const {
        if (size != 0) std::snprintf(text, size, "%s", value.c_str());
        return code;
    }
};

int Run(const uint8_t *data, size_t size, Mode mode, Encoding encoding, const Detail &detail) {
    const std::string loose = vs_host_library::LooseHeaderReason(
        data, std::min(size, vs_host_library::kHeaderCheckBytes));
    vs_host::MemoryFile file;
    vs_host::InitMemoryFile(&file, data, size);
    PageSink sink(file);
    vs_host_library::Output out(sink);
    const vs_host_library::DocumentResult doc = vs_host_library::ConvertDocument(
        vs_pcl_web::LinkedModule(), &file.ops, mode, encoding, loose.empty(), out);
    out.Flush();
    const int result = vs_host_library::OutcomeResult(doc.outcome);
    switch (doc.outcome) {
    case Outcome::Converted: return detail.Answer(result, doc.formatName);
    case Outcome::LooseHeader: return detail.Answer(result, loose);
    // The module gives no reason; the strict check's is one when it has one.
    case Outcome::NotLetter:
        return detail.Answer(result, loose.empty() ? "not a PC File 5.0 letter" : loose);
    case Outcome::NoMemory: break;
    }
    return detail.Answer(result, "out of memory");
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int vs_pcl_web_convert(const uint8_t *data, size_t size, const char *encoding,
                                            char *detail, size_t detailSize) {
    const Detail answer{detail, detailSize};
    Encoding parsed;
    if (!vs_host_library::ParseEncoding(encoding, &parsed))
        return answer.Answer(VS_PCL_INVALID_ARGUMENT,
                             std::string("unknown encoding '") + encoding + "'");
    return Run(data, size, Mode::Text, parsed, answer);
}

EMSCRIPTEN_KEEPALIVE int vs_pcl_web_detect(const uint8_t *data, size_t size, char *detail,
                                           size_t detailSize) {
    return Run(data, size, Mode::Detect, Encoding::Raw, Detail{detail, detailSize});
}

EMSCRIPTEN_KEEPALIVE size_t vs_pcl_web_decode_dos(const uint8_t *bytes, size_t size, char *out,
                                                  size_t outSize) {
    const vs_host_library::CodePage &page =
        vs_host_library::CodePageFor(vs_host_library::Encoding::Cp437);
    size_t written = 0;
    for (size_t i = 0; i < size; ++i) {
        const char *entry = page.entry[bytes[i]];
        const size_t n = vs_host_library::EntryLength(entry);
        if (written + n > outSize) break;
        std::copy(entry, entry + n, out + written);
        written += n;
    }
    return written;
}

}  // extern "C"
