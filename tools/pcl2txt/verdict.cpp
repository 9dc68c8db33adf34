// Each document's verdict, and the run's summary in words.
#include "verdict.h"

#include <cerrno>
#include <cstring>

#include "convert_with.h"
#include "quote.h"

namespace pcl2txt {

namespace {

// "1 letter", "0 letters", "2 letters".
std::string Counted(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Counts what passes through to `to`.
class CountingSink final : public ByteSink {
public:
    explicit CountingSink(ByteSink &to) : to_(to) {}
    // The bytes are added before the write is tried, so a block that `to_` refuses is counted too;
    // its error goes back unchanged.
    int Put(const char *data, size_t n) override {
        count += n;
        return to_.Put(data, n);
    }
    uint64_t count = 0;

private:
    // Held by reference: the wrapped sink must outlive this one.
    ByteSink &to_;
};

}  // namespace

DocumentVerdict Failed(std::string message) {
    DocumentVerdict result;
    result.status = kExitIoError;
    result.message = std::move(message);
    return result;
}

DocumentVerdict OpenFailed(const Options &opts, const std::string &name, int error) {
    // Only EISDIR gets its own words, since -r is the way to read a folder; other errors take the
    // system's text.
    if (error != EISDIR) return Failed(Message(name, std::strerror(error)));
    return Failed(Message(name, opts.mode == Mode::Detect
                                    ? "is a folder (-r reads what it holds)"
                                    : "is a folder (-r converts what it holds)"));
}

DocumentVerdict ConvertJudged(vs_pcl_converter *converter, const Options &opts,
                              const std::string &name, const Input &input, ByteSink &to) {
    // Both the converted text and the line written when detecting pass through this counter.
    CountingSink out(to);
    const DocumentAnswer doc = ConvertWith(converter, input.source(), opts.mode, out);
    // The library's reason for a loose header reads "loose header: REASON".
    // An archive the module would take loosely is still no letter, and
    // --loose would only make noise of it.
    bool loose = doc.extended == VS_PCL_NOT_LETTER_LOOSE_HEADER;
    // The archive test runs only for a loose header; a file refused for another reason keeps the
    // library's message.
    const bool archive = loose && input.LooksLikeArchive();
    // Must follow the line above, which needs the old value. An archive then counts as not loose:
    // looseHeader stays false and no message offers --loose.
    loose = loose && !archive;
    DocumentVerdict result;
    result.looseHeader = loose;
    switch (doc.result()) {
    case VS_PCL_OK: break;
    case VS_PCL_NOT_LETTER:
        result.status = kExitNotLetter;
        // When detecting, the message stays empty, because the verdict goes to the output as a
        // line further down.
        if (opts.mode != Mode::Detect)
            result.message =
                Message(name, archive ? "not a letter (an archive, by its first bytes)"
                              : loose ? "not a letter (" + doc.message + "; --loose converts it)"
                                      : doc.message);
        break;
    case VS_PCL_IO_ERROR:
        result.status = kExitIoError;
        // Only the wording is borrowed from OpenFailed; the status is already set.
        if (doc.extended == VS_PCL_IO_ERROR_OPEN)
            result.message = OpenFailed(opts, name, doc.error).message;
        else if (doc.extended == VS_PCL_IO_ERROR_SPOOL)
            result.message = Message(name, doc.message);
        else
            result.message = Message(name, std::strerror(doc.error));
        break;
    case VS_PCL_STOPPED:
        result.status = kExitIoError;
        // No message here: the caller learns of the failed write from writeError alone.
        result.writeError = doc.error;
        break;
    default:  // no memory
        result.status = kExitIoError;
        result.message = Message(name, doc.message);
        break;
    }
    // A read error or lack of memory gives no line, since nothing was judged; it is reported
    // through the message.
    if (opts.mode == Mode::Detect &&
        (doc.result() == VS_PCL_OK || doc.result() == VS_PCL_NOT_LETTER)) {
        const std::string verdict = doc.result() == VS_PCL_OK ? vs_pcl_module_format_name(converter)
                                    : archive ? "not a letter (an archive, by its first bytes)"
                                    : loose   ? "not a letter (" + doc.message + ")"
                                              : std::string("not a letter");
        const std::string line = QuotedName(name) + ": " + verdict + "\n";
        if (const int error = out.Put(line.data(), line.size())) {
            // Replaces kExitNotLetter too: a verdict that could not be written is a failure.
            result.status = kExitIoError;
            result.writeError = error;
        }
    }
    // Taken last, so that the detect line is included.
    result.bytesOut = out.count;
    return result;
}

std::string Summary(Mode mode, size_t converted, size_t notLetters, size_t failed, bool keeping,
                    size_t kept, size_t skipped) {
    std::string links;
    // With `keeping`, a count of 0 is still shown, while skipped files are named only when there
    // are some.
    if (keeping) links = ", " + std::to_string(kept) + " kept (outputs already there)";
    if (skipped != 0)
        links +=
            ", " + Counted(skipped, "link or special file", "links or special files") + " skipped";
    // Detecting, with 2 letters, 1 other, 0 failed, 4 kept and 1 skipped, this gives "pcl2txt: 2
    // letters, 1 not a letter, 0 failed, 4 kept (outputs already there), 1 link or special file
    // skipped".
    return "pcl2txt: " +
           (mode == Mode::Detect ? Counted(converted, "letter", "letters")
                                 : std::to_string(converted) + " converted") +
           ", " + Counted(notLetters, "not a letter", "not letters") + ", " +
           std::to_string(failed) + " failed" + links + "\n";
}

}  // namespace pcl2txt
