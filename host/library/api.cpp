// The C API: argument checks, the results and messages, and one document
// run through the text path with the converter's settings, on one thread or
// in pieces.  Every entry point catches what the C++ underneath may throw
// (only allocation failures), so that nothing but a result code reaches the
// caller.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "convert.h"
#include "converter.h"
#include "header_check.h"
#include "library_self.h"
#include "module_search.h"
#include "output_file.h"
#include "pieces.h"
#include "sinks.h"
#include "source.h"

using namespace vs_host_library;

namespace {

// Stores what vs_pcl_message, vs_pcl_extended_result and vs_pcl_errno report later, and returns
// the primary code taken from the extended one, so that an error path can end in a single return.
// error stays 0 where no system call failed.
int Fail(vs_pcl_converter *c, int extended, const std::string &message, int error = 0) {
    c->message = message;
    c->extended = extended;
    c->error = error;
    return VS_PCL_PRIMARY(extended);
}

// Clears what an earlier failure left, so that the message and codes describe the latest call.
int Succeed(vs_pcl_converter *c) {
    c->message.clear();
    c->extended = VS_PCL_OK;
    c->error = 0;
    return VS_PCL_OK;
}

// The error number is passed in, because errno itself may have changed by the time the message is
// built.
int IoError(vs_pcl_converter *c, int extended, const std::string &what, int error) {
    return Fail(c, extended, what + ": " + std::strerror(error), error);
}

std::string Quoted(const std::string &name) { return "'" + name + "'"; }

// Runs `body` on a usable converter; VS_PCL_MODULE_ERROR on one whose open
// failed, VS_PCL_NO_MEMORY when the body ran out of memory.
template <typename Body>
int Guarded(vs_pcl_converter *c, Body body) {
    // Without a converter there is nowhere to keep a message, so the code alone tells.
    if (c == nullptr) return VS_PCL_INVALID_ARGUMENT;
    if (c->api.handle == nullptr) return VS_PCL_MODULE_ERROR;  // the open's message stays
    try {
        return body();
    } catch (...) {
        return Fail(c, VS_PCL_NO_MEMORY, "out of memory");
    }
}

// A call that reads a document: vs_pcl_interrupt's request is for the call
// under way, so one made before this call began is dropped.
template <typename Body>
int Converting(vs_pcl_converter *c, Body body) {
    return Guarded(c, [&] {
        // Cleared inside Guarded, once the converter is known to be there, and before the body,
        // which hands the same flag to the source and the destination.
        c->interrupted.store(false);
        return body();
    });
}

// One wording for both users: a source that could not be spooled, and vs_pcl_temporary_file.
int SpoolFailed(vs_pcl_converter *c, int error) {
    return IoError(c, VS_PCL_IO_ERROR_SPOOL, "cannot spool to " + TemporaryDir() + " (TMPDIR)",
                   error);
}

std::string SourceName(const vs_pcl_source &source) {
    // The path field is read only for a path source.
    return source.kind == VS_PCL_SOURCE_PATH ? Quoted(source.path) : "the source";
}

// Turns the stage at which opening failed into an extended code. Stopped leaves the switch for the
// interrupt result, which reports no errno.
int OpenFailed(vs_pcl_converter *c, const vs_pcl_source &source, const OpenFailure &failure) {
    switch (failure.stage) {
    case OpenFailure::Stage::Open:
        return IoError(c, VS_PCL_IO_ERROR_OPEN, "cannot open " + SourceName(source), failure.error);
    case OpenFailure::Stage::Read:
        return IoError(c, VS_PCL_IO_ERROR_READ, "cannot read " + SourceName(source), failure.error);
    case OpenFailure::Stage::Spool: return SpoolFailed(c, failure.error);
    case OpenFailure::Stage::Stopped: break;
    }
    return Fail(c, VS_PCL_STOPPED_INTERRUPT, "interrupted");
}

// Where a call's document goes, and what its failed writes are called.
struct Target {
    // Held by reference, so the Destination has to outlive the call that the Target is passed to.
    Destination &destination;
    const char *output;  // the output file's name, or null
};

// The answer for a document that ran: its reads first, since a failed read
// ends the text early; then the verdict; then the writes.
int Judge(vs_pcl_converter *c, const vs_pcl_source &source, Outcome outcome, int readError,
          const std::string &loose, const Target &target) {
    // A read that failed halfway can still leave an outcome of Converted, with only part of the
    // text delivered; testing it first keeps that from counting as success.
    if (readError != 0)
        return IoError(c, VS_PCL_IO_ERROR_READ, "cannot read " + SourceName(source), readError);
    switch (outcome) {
    case Outcome::NoMemory: return Fail(c, OutcomeResult(outcome), "out of memory");
    case Outcome::NotLetter: return Fail(c, OutcomeResult(outcome), "not a PC File 5.0 letter");
    case Outcome::LooseHeader: return Fail(c, OutcomeResult(outcome), "loose header: " + loose);
    case Outcome::Converted: break;
    }
    // Reached only for a converted document, so a failed write cannot hide that a document was
    // refused.
    switch (target.destination.failure()) {
    case WriteFailure::None: break;
    case WriteFailure::Callback: return Fail(c, VS_PCL_STOPPED, "stopped by the write callback");
    case WriteFailure::Interrupted: return Fail(c, VS_PCL_STOPPED_INTERRUPT, "interrupted");
    case WriteFailure::NoMemory: return Fail(c, VS_PCL_NO_MEMORY, "out of memory");
    case WriteFailure::Error:
        return IoError(c, VS_PCL_IO_ERROR_WRITE,
                       target.output != nullptr ? "cannot write " + Quoted(target.output)
                                                : std::string("cannot write"),
                       target.destination.error());
    }
    return Succeed(c);
}

// One document from an open source on the calling thread: the text or the
// trace to the target; detect writes nothing.
int RunOpened(vs_pcl_converter *c, const vs_pcl_source &source, OpenSource &input, Mode mode,
              const Target &target) {
    std::string loose;
    // Without the strict setting the head is not looked at, and loose stays empty.
    if (c->strictHeader) {
        unsigned char head[kHeaderCheckBytes];
        const long got = input.Head(head, sizeof head);
        // Head can fail with no read error recorded; EIO then stands in, so that the message and
        // vs_pcl_errno do not report an error of 0.
        if (got < 0)
            return IoError(c, VS_PCL_IO_ERROR_READ, "cannot read " + SourceName(source),
                           input.readError() != 0 ? input.readError() : EIO);
        // A reason found here does not end the call. ConvertDocument is told of it through
        // loose.empty() and settles the outcome; Judge then puts the reason into the message for
        // LooseHeader.
        loose = LooseHeaderReason(head, static_cast<size_t>(got));
    }
    // Allocated for the first document and kept in the converter, so later documents reuse it. If
    // the allocation throws, Guarded answers VS_PCL_NO_MEMORY.
    if (c->textBlock == nullptr) c->textBlock.reset(new char[Output::kBlock]);
    Output out(target.destination, c->textBlock.get());
    DocumentResult doc;
    {
        // Lives for this one document: the block ends it before the output is flushed and judged.
        const ConvertingWith current(c, input.size());
        doc = ConvertDocument(c->api, input.file(), mode, c->encoding, loose.empty(), out);
    }
    // Must come before Judge: the last of the text is written here, and a failure of that write
    // shows in the destination only afterwards.
    out.Flush();
    // Set to 0 for a refused document, so that no offset from an earlier one remains. Run passes
    // this value on to ConvertInPieces.
    c->bodyOffset = doc.outcome == Outcome::Converted ? doc.bodyStart : 0;
    return Judge(c, source, doc.outcome, input.readError(), loose, target);
}

int Run(vs_pcl_converter *c, const vs_pcl_source *source, Mode mode, const Target &target) {
    if (source == nullptr) return Fail(c, VS_PCL_INVALID_ARGUMENT, "no source");
    // InvalidSource gives the reason as text, or null for a usable source. Nothing has been opened
    // yet at this point.
    if (const char *invalid = InvalidSource(*source))
        return Fail(c, VS_PCL_INVALID_ARGUMENT, invalid);
    OpenSource input;
    const OpenFailure failure = input.Open(*source, mode == Mode::Detect, c->hooks, c->interrupted);
    // An error of 0 is the only sign of success, so each stage, Stopped included, has to come with
    // a number other than 0.
    if (failure.error != 0) return OpenFailed(c, *source, failure);
    const vs_host::FdFile *file = input.fdFile();
    // Only text is converted in pieces; trace and detect always get 1 and run on the calling
    // thread.
    const unsigned threads = mode == Mode::Text ? PieceThreads(c->jobs, file) : 1;
    if (threads < 2) return RunOpened(c, *source, input, mode, target);
    // In pieces: the whole recognised first, with the header check.
    BufferSink nothing;
    Destination none(nothing, Destination::Kind::Buffer, c->interrupted);
    // This pass refuses a bad document before any text reaches the real target, and leaves the
    // body offset that the pieces start from. The test relies on VS_PCL_OK being 0. Since a loose
    // header has been dealt with here, Judge gets an empty reason below.
    if (const int result = RunOpened(c, *source, input, Mode::Detect, {none, nullptr}))
        return result;
    const PiecesResult pieces =
        ConvertInPieces(c, file->fd, static_cast<uint64_t>(file->start), c->bodyOffset, threads,
                        kPieceBytes, target.destination, target.destination.mostAtOnce());
    return Judge(c, *source, pieces.outcome, pieces.readError, "", target);
}

// Serves vs_pcl_convert_to_fd, which has no name for the output, and vs_pcl_convert_to_path, whose
// path then appears in write errors.
int RunToFd(vs_pcl_converter *c, const vs_pcl_source *source, int fd, const char *output) {
    DescriptorSink sink(fd);
    Destination destination(sink, Destination::Kind::Descriptor, c->interrupted);
    return Run(c, source, Mode::Text, {destination, output});
}

int OpenOutput(vs_pcl_converter *c, const char *path, const vs_pcl_source *source, unsigned flags,
               vs_pcl_output **output) {
    if (path == nullptr) return Fail(c, VS_PCL_INVALID_ARGUMENT, "no output path");
    // A null source is allowed here and just skips the check for the same file.
    if (source != nullptr) {
        if (const char *invalid = InvalidSource(*source))
            return Fail(c, VS_PCL_INVALID_ARGUMENT, invalid);
        // A name the caller saw absent cannot be the source.
        if ((flags & VS_PCL_OUTPUT_NEW) == 0 && IsSource(path, *source))
            return Fail(
                c, VS_PCL_INVALID_ARGUMENT_SAME_FILE,
                Quoted(path) + " is the same file as " + SourceName(*source) + "; nothing written");
    }
    // Owned here until release, so that an early return or an exception destroys an output that
    // was not fully opened.
    auto made = std::make_unique<vs_pcl_output>(c->hooks, path);
    if (const int error = made->Open((flags & VS_PCL_OUTPUT_NEW) != 0)) {
        // ENXIO is what a FIFO without a reader gives to a non-blocking open for writing. The
        // system's own text speaks of a missing device, so the message names the real cause.
        if (made->fifo && error == ENXIO)
            return Fail(c, VS_PCL_IO_ERROR_OUTPUT,
                        "cannot open " + Quoted(path) + ": no process reads this FIFO", error);
        return IoError(c, VS_PCL_IO_ERROR_OUTPUT, "cannot open " + Quoted(path), error);
    }
    *output = made.release();
    return Succeed(c);
}

// A call that gives a block: its text and size hold nothing until it
// succeeds.  VS_PCL_INVALID_ARGUMENT when either place is missing.
int EmptyTextOut(vs_pcl_converter *c, char **text, size_t *size) {
    if (text != nullptr) *text = nullptr;
    if (size != nullptr) *size = 0;
    if (text != nullptr && size != nullptr) return VS_PCL_OK;
    // This runs outside Guarded, so it has to test the converter itself before Fail writes into
    // it.
    if (c == nullptr) return VS_PCL_INVALID_ARGUMENT;
    return Fail(c, VS_PCL_INVALID_ARGUMENT, "no place for the text or its size");
}

int CommitOutput(vs_pcl_converter *c, vs_pcl_output *output) {
    // Takes ownership at once: the output is destroyed on return, whether the commit worked or
    // not, and the caller must neither use nor discard it afterwards.
    const std::unique_ptr<vs_pcl_output> owned(output);
    if (const int error = output->Commit())
        return IoError(c, VS_PCL_IO_ERROR_OUTPUT, "cannot write " + Quoted(output->path), error);
    return Succeed(c);
}

}  // namespace

extern "C" {

// A failed load still gives the caller a converter, so that the message can be read, and that
// converter has to be closed like any other. Only when the converter itself cannot be allocated
// does the caller's pointer stay null.
int vs_pcl_open(const char *module_path, vs_pcl_converter **converter) {
    if (converter == nullptr) return VS_PCL_INVALID_ARGUMENT;
    *converter = nullptr;
    try {
        // Handed to the caller before anything else can throw; the catch below tells by that
        // pointer whether there is a converter to hold the message.
        auto *c = new vs_pcl_converter;
        *converter = c;
        std::string error;
        if (!LoadModuleForHost(module_path, &c->api, &c->self, &error)) {
            // Drops whatever a partial load left behind. The null handle is how Guarded and the
            // module queries recognise a failed open.
            c->api = vs_host::ModuleApi{};
            return Fail(c, VS_PCL_MODULE_ERROR, "cannot load the module: " + error);
        }
        c->version = vs_host::ModuleVersion(c->api);
        return Succeed(c);
    } catch (...) {
        if (*converter != nullptr) return Fail(*converter, VS_PCL_NO_MEMORY, "out of memory");
        return VS_PCL_NO_MEMORY;
    }
}

void vs_pcl_close(vs_pcl_converter *converter) {
    if (converter == nullptr) return;
    // After a failed open the handle is null and this unloads nothing. The converter goes last,
    // because the two calls before read from it.
    vs_host::CloseModule(&converter->api);
    ReleaseLibrary(converter->self);
    delete converter;
}

// The text belongs to the converter: the next call that sets a result may change it, and closing
// frees it, so copy it to keep it.
const char *vs_pcl_message(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->message.c_str() : "no converter";
}

// Gives 0 after a success and after a failure that came from no system call.
int vs_pcl_errno(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->error : 0;
}

int vs_pcl_extended_result(const vs_pcl_converter *converter) {
    return converter != nullptr ? converter->extended : VS_PCL_INVALID_ARGUMENT;
}

void vs_pcl_interrupt(vs_pcl_converter *converter) {
    // Only sets a flag, so it can be called from another thread while a conversion runs. The
    // source being opened and the destination were given this same flag.
    if (converter != nullptr) converter->interrupted.store(true);
}

int vs_pcl_set_encoding(vs_pcl_converter *converter, const char *name) {
    return Guarded(converter, [&] {
        // A null name is caught before ParseEncoding sees it, and is reported as an empty one
        // would be.
        if (name == nullptr || !ParseEncoding(name, &converter->encoding))
            return Fail(converter, VS_PCL_INVALID_ARGUMENT,
                        UnknownEncoding(name != nullptr ? name : ""));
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
        // The limit itself is refused, so the largest size accepted is the limit less 1, as the
        // message says. A refused value leaves the old setting.
        if (kib == 0 || kib >= VW_OPTION_BUFFER_KIB_LIMIT)
            return Fail(converter, VS_PCL_INVALID_ARGUMENT,
                        "buffer size " + std::to_string(kib) + " KiB out of range (1 to " +
                            std::to_string(VW_OPTION_BUFFER_KIB_LIMIT - 1) + ")");
        converter->bufferKib = kib;
        return Succeed(converter);
    });
}

int vs_pcl_set_jobs(vs_pcl_converter *converter, unsigned jobs) {
    return Guarded(converter, [&] {
        // Taken without a range check: PieceThreads settles the real number of threads for each
        // text conversion.
        converter->jobs = jobs;
        return Succeed(converter);
    });
}

int vs_pcl_set_name_hooks(vs_pcl_converter *converter, const vs_pcl_name_hooks *hooks) {
    return Guarded(converter, [&] {
        // Compares only whether each half is present: enter without leave is refused, while both
        // set or both null pass.
        if (hooks != nullptr && ((hooks->enter != nullptr) != (hooks->leave != nullptr) ||
                                 (hooks->made != nullptr) != (hooks->gone != nullptr)))
            return Fail(converter, VS_PCL_INVALID_ARGUMENT,
                        "name hooks come in pairs: enter with leave, made with gone");
        // The struct is copied, so the caller's own need not outlive this call. Null removes the
        // hooks set before.
        converter->hooks.hooks = hooks != nullptr ? *hooks : vs_pcl_name_hooks{};
        return Succeed(converter);
    });
}

int vs_pcl_convert(vs_pcl_converter *converter, const vs_pcl_source *source, vs_pcl_write_fn write,
                   void *context) {
    return Converting(converter, [&] {
        // Tested before the source is opened, so a call without a callback consumes nothing of it.
        if (write == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no write callback");
        CallbackSink sink(write, context);
        Destination destination(sink, Destination::Kind::Callback, converter->interrupted);
        return Run(converter, source, Mode::Text, {destination, nullptr});
    });
}

int vs_pcl_convert_to_fd(vs_pcl_converter *converter, const vs_pcl_source *source, int fd) {
    // The descriptor comes without a name, so a failed write is reported as just "cannot write".
    return Converting(converter, [&] { return RunToFd(converter, source, fd, nullptr); });
}

int vs_pcl_convert_to_buffer(vs_pcl_converter *converter, const vs_pcl_source *source, char **text,
                             size_t *size) {
    // Done before Converting, so that text and size are emptied even when the converter is null or
    // has no module.
    if (const int missing = EmptyTextOut(converter, text, size)) return missing;
    return Converting(converter, [&] {
        BufferSink sink;
        Destination destination(sink, Destination::Kind::Buffer, converter->interrupted);
        const int result = Run(converter, source, Mode::Text, {destination, nullptr});
        // The partial text goes away with the sink, and the caller keeps the null and 0 set at the
        // start.
        if (result != VS_PCL_OK) return result;
        if (sink.Take(text, size) != 0) return Fail(converter, VS_PCL_NO_MEMORY, "out of memory");
        return result;
    });
}

// Takes the blocks of vs_pcl_convert_to_buffer and vs_pcl_decode. They have to come back here and
// not go to the caller's own free, which may belong to another C runtime. Null is allowed.
void vs_pcl_free(void *text) { std::free(text); }

int vs_pcl_decode(vs_pcl_converter *converter, const char *encoding, const void *bytes, size_t size,
                  char **text, size_t *text_size) {
    if (const int missing = EmptyTextOut(converter, text, text_size)) return missing;
    return Guarded(converter, [&] {
        // Null bytes with a size of 0 are an empty input and give an empty text.
        if (bytes == nullptr && size != 0)
            return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no bytes for a size");
        // A null encoding means the converter's own. Working on a copy keeps an encoding given for
        // this call from changing the setting.
        Encoding chosen = converter->encoding;
        if (encoding != nullptr && !ParseEncoding(encoding, &chosen))
            return Fail(converter, VS_PCL_INVALID_ARGUMENT, UnknownEncoding(encoding));
        const CodePage &page = CodePageFor(chosen);
        std::string decoded;
        for (size_t i = 0; i < size; ++i) {
            // The cast to unsigned char matters from 0x80 up, where a signed char would give a
            // negative index: byte 0xE9 has to look up entry 233. An entry can be longer than one
            // byte, so the text may outgrow size.
            const char *entry = page.entry[static_cast<const unsigned char *>(bytes)[i]];
            decoded.append(entry, EntryLength(entry));
        }
        // Goes through the same sink as vs_pcl_convert_to_buffer, so that vs_pcl_free fits this
        // block too.
        BufferSink sink;
        if (sink.Put(decoded.data(), decoded.size()) != 0 || sink.Take(text, text_size) != 0)
            return Fail(converter, VS_PCL_NO_MEMORY, "out of memory");
        return Succeed(converter);
    });
}

int vs_pcl_convert_to_path(vs_pcl_converter *converter, const vs_pcl_source *source,
                           const char *path) {
    return Converting(converter, [&] {
        // OpenOutput lets a null source pass, so it has to be refused here, before an output is
        // opened for nothing.
        if (source == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no source");
        vs_pcl_output *output = nullptr;
        // Flags of 0 keep the check for the same file, so converting a document onto itself is
        // refused before anything is written.
        if (const int result = OpenOutput(converter, path, source, 0, &output)) return result;
        const int result = RunToFd(converter, source, output->fd, path);
        if (result != VS_PCL_OK) {
            delete output;  // the old file stands
            return result;
        }
        // The commit comes only after the whole text was written without an error, and it destroys
        // the output either way.
        return CommitOutput(converter, output);
    });
}

int vs_pcl_output_open(vs_pcl_converter *converter, const char *path, const vs_pcl_source *source,
                       unsigned flags, vs_pcl_output **output) {
    // Without a place for the output Guarded is not reached, so the null converter is tested here
    // too.
    if (output == nullptr) {
        if (converter == nullptr) return VS_PCL_INVALID_ARGUMENT;
        return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no place for the output");
    }
    *output = nullptr;
    // The caller's pointer is already null, so after any failure it can go to
    // vs_pcl_output_discard without harm.
    return Guarded(converter, [&] { return OpenOutput(converter, path, source, flags, output); });
}

int vs_pcl_output_fd(const vs_pcl_output *output) { return output != nullptr ? output->fd : -1; }

int vs_pcl_output_commit(vs_pcl_converter *converter, vs_pcl_output *output) {
    if (converter == nullptr) {
        // The output is used up even without a converter, which keeps one rule for the caller:
        // after a commit it is gone.
        delete output;
        return VS_PCL_INVALID_ARGUMENT;
    }
    if (output == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no output");
    // Guarded would return early for a converter without a module and leave the output
    // undestroyed, so the exceptions are caught here directly.
    try {
        return CommitOutput(converter, output);
    } catch (...) {
        // The output was already destroyed while the exception left CommitOutput.
        return Fail(converter, VS_PCL_NO_MEMORY, "out of memory");
    }
}

// Ends an output without committing it; null is allowed.
void vs_pcl_output_discard(vs_pcl_output *output) { delete output; }

int vs_pcl_temporary_file(vs_pcl_converter *converter, int *fd) {
    return Guarded(converter, [&] {
        if (fd == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no place for the fd");
        *fd = OpenUnlinked(converter->hooks);
        // errno is taken here at once, as OpenUnlinked reports a failure only by a negative
        // descriptor.
        if (*fd < 0) return SpoolFailed(converter, errno);
        return Succeed(converter);
    });
}

int vs_pcl_trace(vs_pcl_converter *converter, const vs_pcl_source *source, vs_pcl_write_fn write,
                 void *context) {
    return Converting(converter, [&] {
        if (write == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no write callback");
        CallbackSink sink(write, context);
        Destination destination(sink, Destination::Kind::Callback, converter->interrupted);
        // Differs from vs_pcl_convert only in the mode, which also keeps the run on one thread
        // whatever the jobs setting.
        return Run(converter, source, Mode::Trace, {destination, nullptr});
    });
}

int vs_pcl_detect(vs_pcl_converter *converter, const vs_pcl_source *source) {
    return Converting(converter, [&] {
        BufferSink nothing;  // recognition writes no text
        Destination destination(nothing, Destination::Kind::Buffer, converter->interrupted);
        return Run(converter, source, Mode::Detect, {destination, nullptr});
    });
}

const char *vs_pcl_module_path(const vs_pcl_converter *converter) {
    // After a failed open this is empty too, because the open reset api.
    return converter != nullptr ? converter->api.path.c_str() : "";
}

const char *vs_pcl_module_version(const vs_pcl_converter *converter) {
    // The version string is filled only by a successful open, so the handle decides between it and
    // "unknown".
    return converter != nullptr && converter->api.handle != nullptr ? converter->version.c_str()
                                                                    : "unknown";
}

const char *vs_pcl_module_format_name(const vs_pcl_converter *converter) {
    return converter != nullptr && converter->api.formatId != nullptr
               ? converter->api.formatId->name
               : "";
}

uint64_t vs_pcl_body_offset(const vs_pcl_converter *converter) {
    // Belongs to the last document that was run, and is 0 if that one was refused.
    return converter != nullptr ? converter->bodyOffset : 0;
}

const VwFormatId *vs_pcl_module_format_id(const vs_pcl_converter *converter) {
    // Points into the loaded module's data, so it is not to be used after vs_pcl_close.
    return converter != nullptr ? converter->api.formatId : nullptr;
}

int vs_pcl_module_info(const vs_pcl_converter *converter, uint16_t code, void *buffer,
                       size_t size) {
    // The converter is const here, so failures give only a code and leave the message of the last
    // call in place.
    if (converter == nullptr || buffer == nullptr) return VS_PCL_INVALID_ARGUMENT;
    if (converter->api.handle == nullptr) return VS_PCL_MODULE_ERROR;
    static const uint8_t kWidths[VW_INFO_LAST] = VW_INFO_WIDTHS;
    // The order of the tests matters: the range of code is settled before code - 1 indexes the
    // widths, since a code of 0 would read in front of the table.
    if (code < VW_INFO_FIRST || code > VW_INFO_LAST || size < kWidths[code - 1])
        return VS_PCL_INVALID_ARGUMENT;
    // The module writes into this local block and only the width of the code is copied out, so the
    // caller's buffer needs no alignment and its bytes beyond that width stay untouched. No width
    // may exceed 16.
    unsigned char value[16] = {};
    converter->api.getInfo(value, code);
    std::memcpy(buffer, value, kWidths[code - 1]);
    return VS_PCL_OK;
}

}  // extern "C"
