// The C API: argument checks, the result codes and messages, and one
// document run through the text path with the converter's settings.  Every
// entry point catches what the C++ underneath may throw (only allocation
// failures), so that nothing but a result code reaches the caller.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer_pieces.h"
#include "convert.h"
#include "converter.h"
#include "header_check.h"
#include "module_search.h"
#include "sinks.h"
#include "source.h"

using vs_host_library::BufferSink;
using vs_host_library::CallbackSink;
using vs_host_library::OpenSource;

namespace {

int Fail(vs_pcl_converter *c, int result, const std::string &message, int error = 0) {
    c->message = message;
    c->error = error;
    return result;
}

int Succeed(vs_pcl_converter *c) {
    c->message.clear();
    c->error = 0;
    return VS_PCL_OK;
}

int IoError(vs_pcl_converter *c, const std::string &what, int error) {
    return Fail(c, VS_PCL_IO_ERROR, what + ": " + std::strerror(error), error);
}

// Runs `body` on a usable converter; VS_PCL_MODULE_ERROR on one whose open
// failed, VS_PCL_NO_MEMORY when the body ran out of memory.
template <typename Body>
int Guarded(vs_pcl_converter *c, Body body) {
    if (c == nullptr) return VS_PCL_INVALID_ARGUMENT;
    if (c->api.handle == nullptr) return VS_PCL_MODULE_ERROR;  // the open's message stays
    try {
        return body();
    } catch (...) {
        return Fail(c, VS_PCL_NO_MEMORY, "out of memory");
    }
}

int OpenFailed(vs_pcl_converter *c, const vs_pcl_source &source, int error) {
    // The path is put in the message only when there is one: adding a null pointer to a
    // std::string is undefined.
    const bool named = source.kind == VS_PCL_SOURCE_PATH && source.path != nullptr;
    return IoError(c, named ? std::string("cannot open ") + source.path : "cannot open the source",
                   error);
}

// One document from an open source: `sink` gets the text or the trace;
// detect writes nothing.  `callback`, when the sink is one, tells its stop
// from a failed write.
int RunOpened(vs_pcl_converter *c, OpenSource &input, vs_host_library::Mode mode,
              vs_host_library::ByteSink &sink, const CallbackSink *callback) {
    // Empty means the header was accepted or not checked; otherwise it holds the reason, which the
    // message for a loose header gives to the caller.
    std::string loose;
    if (c->strictHeader) {
        unsigned char head[vs_host_library::kHeaderCheckBytes];
        loose = vs_host_library::LooseHeaderReason(head, input.Head(head, sizeof head));
    }
    vs_host_library::Output out(sink);
    vs_host_library::DocumentResult doc;
    {
        const vs_host_library::ConvertingWith current(c);
        doc = vs_host_library::ConvertDocument(c->api, input.file(), mode, c->encoding,
                                               loose.empty(), out);
    }
    // Done whatever the outcome, so that text made before a failure still reaches the sink; its
    // result is judged only after the other failures.
    const bool written = out.Flush();
    // Recorded before any error return, since RunIntoBuffer starts its cutting from this value and
    // vs_pcl_body_offset reports it; a run that did not convert resets it to 0.
    c->bodyOffset = doc.outcome == vs_host_library::Outcome::Converted ? doc.bodyStart : 0;
    // A read error is reported first because a source cut short by it may look like no letter at
    // all, which would hide the real cause.
    if (input.readError() != 0) return IoError(c, "cannot read the source", input.readError());
    if (doc.outcome == vs_host_library::Outcome::NoMemory)
        return Fail(c, VS_PCL_NO_MEMORY, "out of memory");
    if (doc.outcome == vs_host_library::Outcome::NotLetter)
        return Fail(c, VS_PCL_NOT_LETTER, "not a PC File 5.0 letter");
    if (doc.outcome == vs_host_library::Outcome::LooseHeader)
        return Fail(c, VS_PCL_NOT_LETTER, "loose header: " + loose);
    if (!written) {
        // A stop and a failed write both show as a failed flush; only the callback sink can say
        // which it was.
        if (callback != nullptr && callback->stopped())
            return Fail(c, VS_PCL_STOPPED, "stopped by the write callback");
        return IoError(c, "cannot write", out.error());
    }
    return Succeed(c);
}

int RunDocument(vs_pcl_converter *c, const vs_pcl_source *source, vs_host_library::Mode mode,
                vs_host_library::ByteSink &sink, const CallbackSink *callback) {
    if (source == nullptr) return Fail(c, VS_PCL_INVALID_ARGUMENT, "no source");
    OpenSource input;
    if (const int error = input.Open(*source)) return OpenFailed(c, *source, error);
    return RunOpened(c, input, mode, sink, callback);
}

// The text into `sink`, a large letter from a file in pieces on the
// converter's threads: recognised first, with the header check, then cut.
// The answers are those of RunOpened.
int RunIntoBuffer(vs_pcl_converter *c, const vs_pcl_source *source, BufferSink &sink) {
    if (source == nullptr) return Fail(c, VS_PCL_INVALID_ARGUMENT, "no source");
    OpenSource input;
    if (const int error = input.Open(*source)) return OpenFailed(c, *source, error);
    const vs_host::FdFile *file = input.fdFile();
    // PieceThreads answers 1 for one job, a source without a descriptor or a file under 4 MiB, so
    // a 3 MiB letter with 8 jobs takes the plain path.
    const unsigned threads = vs_host_library::PieceThreads(c->jobs, file);
    if (threads < 2) return RunOpened(c, input, vs_host_library::Mode::Text, sink, nullptr);
    BufferSink nothing;
    // The detecting run comes first because it refuses a source before any thread starts and
    // leaves in c->bodyOffset where the body begins, which the cutting needs.
    if (const int result = RunOpened(c, input, vs_host_library::Mode::Detect, nothing, nullptr))
        return result;
    // The start is an offset in the descriptor and bodyOffset one within the file, added up by
    // ConvertInPieces: with 0 and 300 the first cut is looked for from 300 + 524288 = 524588.
    const vs_host_library::PiecesResult pieces = vs_host_library::ConvertInPieces(
        c, file->fd, static_cast<uint64_t>(file->start), c->bodyOffset, threads, sink);
    if (pieces.readError != 0) return IoError(c, "cannot read the source", pieces.readError);
    if (pieces.outcome == vs_host_library::Outcome::NoMemory)
        return Fail(c, VS_PCL_NO_MEMORY, "out of memory");
    if (pieces.outcome != vs_host_library::Outcome::Converted)
        return Fail(c, VS_PCL_NOT_LETTER, "not a PC File 5.0 letter");
    if (pieces.writeError != 0) return IoError(c, "cannot write", pieces.writeError);
    return Succeed(c);
}

}  // namespace

extern "C" {

// When the module does not load, the caller still gets a converter, so that vs_pcl_message can
// tell why; it must be closed like any other.
int vs_pcl_open(const char *module_path, vs_pcl_converter **converter) {
    if (converter == nullptr) return VS_PCL_INVALID_ARGUMENT;
    *converter = nullptr;
    try {
        auto *c = new vs_pcl_converter;
        *converter = c;
        std::string error;
        if (!vs_host_library::LoadModuleForHost(module_path, &c->api, &c->self, &error)) {
            // An empty api has a null handle, which is how Guarded knows the converter is
            // unusable, whatever the failed load had filled in.
            c->api = vs_host::ModuleApi{};
            return Fail(c, VS_PCL_MODULE_ERROR, "cannot load the module: " + error);
        }
        c->version = vs_host::ModuleVersion(c->api);
        return Succeed(c);
    } catch (...) {
        // The pointer was set as soon as the object existed, so non-null here means a converter
        // that can carry the message, and null that its own allocation failed.
        if (*converter != nullptr) return Fail(*converter, VS_PCL_NO_MEMORY, "out of memory");
        return VS_PCL_NO_MEMORY;
    }
}

void vs_pcl_close(vs_pcl_converter *converter) {
    if (converter == nullptr) return;
    // Also reached after a failed open, with the api emptied; self may still be set then, so it
    // has a test of its own.
    vs_host::CloseModule(&converter->api);
    if (converter->self != nullptr) dlclose(converter->self);
    delete converter;
}

// The text is the converter's own: the pointer lasts until the next call that sets the message, or
// the close.
const char *vs_pcl_message(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->message.c_str() : "no converter";
}

int vs_pcl_errno(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->error : 0;
}

int vs_pcl_set_encoding(vs_pcl_converter *converter, const char *name) {
    return Guarded(converter, [&] {
        if (name == nullptr || !vs_host_library::ParseEncoding(name, &converter->encoding))
            return Fail(converter, VS_PCL_INVALID_ARGUMENT,
                        std::string("unknown encoding '") + (name != nullptr ? name : "") +
                            "' (cp437, ibm437, 437; latin1, iso-8859-1, l1; raw)");
        return Succeed(converter);
    });
}

int vs_pcl_set_strict_header(vs_pcl_converter *converter, int strict) {
    return Guarded(converter, [&] {
        converter->strictHeader = strict != 0;
        return Succeed(converter);
    });
}

int vs_pcl_set_buffer_kib(vs_pcl_converter *converter, uint32_t kib) {
    return Guarded(converter, [&] {
        // The limit itself is excluded, so the largest size is one less, as the message says; a
        // refused value leaves the earlier setting in place.
        if (kib == 0 || kib >= VW_OPTION_BUFFER_KIB_LIMIT)
            return Fail(converter, VS_PCL_INVALID_ARGUMENT,
                        "buffer size " + std::to_string(kib) + " KiB out of range (1 to " +
                            std::to_string(VW_OPTION_BUFFER_KIB_LIMIT - 1) + ")");
        converter->bufferKib = kib;
        return Succeed(converter);
    });
}

// The count is stored as given and read by PieceThreads: 0 stands for the usable CPUs, 1 turns
// cutting off and 100 becomes 64. Of the conversions here, only the one into a buffer uses it.
int vs_pcl_set_jobs(vs_pcl_converter *converter, unsigned jobs) {
    return Guarded(converter, [&] {
        converter->jobs = jobs;
        return Succeed(converter);
    });
}

int vs_pcl_convert(vs_pcl_converter *converter, const vs_pcl_source *source, vs_pcl_write_fn write,
                   void *context) {
    return Guarded(converter, [&] {
        if (write == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no write callback");
        CallbackSink sink(write, context);
        return RunDocument(converter, source, vs_host_library::Mode::Text, sink, &sink);
    });
}

int vs_pcl_convert_to_fd(vs_pcl_converter *converter, const vs_pcl_source *source, int fd) {
    return Guarded(converter, [&] {
        vs_host_library::FdSink sink(fd);
        return RunDocument(converter, source, vs_host_library::Mode::Text, sink, nullptr);
    });
}

int vs_pcl_convert_to_buffer(vs_pcl_converter *converter, const vs_pcl_source *source, char **text,
                             size_t *size) {
    // Tested outside Guarded so that both outputs can be cleared first: even a null or unusable
    // converter leaves null and 0 behind. The message is not touched.
    if (text == nullptr || size == nullptr) return VS_PCL_INVALID_ARGUMENT;
    *text = nullptr;
    *size = 0;
    return Guarded(converter, [&] {
        BufferSink sink;
        const int result = RunIntoBuffer(converter, source, sink);
        if (result != VS_PCL_OK) return result;
        // The block leaves the sink only after the whole conversion succeeded; from then on it is
        // the caller's, to be given to vs_pcl_free.
        if (sink.Take(text, size) != 0) return Fail(converter, VS_PCL_NO_MEMORY, "out of memory");
        return result;
    });
}

void vs_pcl_free(void *text) { std::free(text); }

int vs_pcl_trace(vs_pcl_converter *converter, const vs_pcl_source *source, vs_pcl_write_fn write,
                 void *context) {
    return Guarded(converter, [&] {
        if (write == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no write callback");
        CallbackSink sink(write, context);
        return RunDocument(converter, source, vs_host_library::Mode::Trace, sink, &sink);
    });
}

// VS_PCL_OK means a letter. The strict-header setting applies here too, and the body offset is
// recorded as by a conversion.
int vs_pcl_detect(vs_pcl_converter *converter, const vs_pcl_source *source) {
    return Guarded(converter, [&] {
        BufferSink nothing;  // recognition writes no text
        return RunDocument(converter, source, vs_host_library::Mode::Detect, nothing, nullptr);
    });
}

const char *vs_pcl_module_path(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->api.path.c_str() : "";
}

const char *vs_pcl_module_version(const vs_pcl_converter *converter) {
    return converter != nullptr && converter->api.handle != nullptr ? converter->version.c_str()
                                                                    : "unknown";
}

const char *vs_pcl_module_format_name(const vs_pcl_converter *converter) {
    return converter != nullptr && converter->api.formatId != nullptr
               ? converter->api.formatId->name
               : "";
}

// Belongs to the last run that got its source open; a call refused before that leaves the older
// value.
uint64_t vs_pcl_body_offset(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->bodyOffset : 0;
}

const VwFormatId *vs_pcl_module_format_id(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->api.formatId : nullptr;
}

int vs_pcl_module_info(const vs_pcl_converter *converter, uint16_t code, void *buffer,
                       size_t size) {
    if (converter == nullptr || buffer == nullptr) return VS_PCL_INVALID_ARGUMENT;
    if (converter->api.handle == nullptr) return VS_PCL_MODULE_ERROR;
    static const uint8_t kWidths[VW_INFO_LAST] = VW_INFO_WIDTHS;
    // The tests go left to right: the code must be in range before it indexes kWidths, where code
    // 1 is element 0.
    if (code < VW_INFO_FIRST || code > VW_INFO_LAST || size < kWidths[code - 1])
        return VS_PCL_INVALID_ARGUMENT;
    // The value goes through a block of its own and only the code's width is copied, so the
    // caller's buffer is not written past the size just tested.
    unsigned char value[16] = {};
    converter->api.getInfo(value, code);
    std::memcpy(buffer, value, kWidths[code - 1]);
    return VS_PCL_OK;
}

}  // extern "C"
