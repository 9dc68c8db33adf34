// Planning the pieces a batch at a time and converting each batch on the
// ordered job pool.
#include "split.h"

#include <atomic>
#include <vector>

#include "job_pool.h"
#include "pieces.h"

namespace pcl2txt {

namespace {

// Pieces planned at a time: their cuts are held while a batch runs.
constexpr size_t kBatchPieces = 1024;

// The pool's output: the document's, until a piece has ended the text.
class TextSink final : public ByteSink {
public:
    explicit TextSink(Output &out) : out_(out) {}
    int Put(const char *data, size_t n) override {
        if (closed_) return 0;
        out_.Write(data, n);
        return out_.error();
    }
    void Close() { closed_ = true; }

private:
    Output &out_;
    bool closed_ = false;
};

struct Piece {
    // In the file; the first piece begins at the letter's start, with the
    // header line.
    uint64_t begin;
    uint64_t end;  // or PieceFile::kToEnd
    bool first;
    Outcome outcome = Outcome::Converted;
    int error = 0;
};

class Splitter {
public:
    Splitter(const ModuleApi &api, int fd, Encoding encoding, size_t pieceBytes, Output &out)
        : api_(api), fd_(fd), encoding_(encoding), pieceBytes_(pieceBytes), sink_(out) {}

    // The letter begins at `start` of the file, its body at bodyStart of the letter.
    SplitResult Run(uint64_t start, uint64_t bodyStart, unsigned jobs);

private:
    void PlanBatch();
    void Convert(Piece &piece, ByteSink &sink);
    void Judge(const Piece &piece, int writeError);

    const ModuleApi &api_;
    const int fd_;
    const Encoding encoding_;
    const size_t pieceBytes_;
    TextSink sink_;

    uint64_t start_ = 0;  // where the letter begins in the file
    uint64_t next_ = 0;   // where the next piece's body text begins
    bool firstPlanned_ = false;
    bool allPlanned_ = false;
    std::vector<Piece> batch_;
    std::atomic<bool> ended_{false};  // the text has ended: convert no more
    SplitResult result_;
};

void Splitter::PlanBatch() {
    batch_.clear();
    while (!allPlanned_ && batch_.size() < kBatchPieces) {
        uint64_t scanned = 0;
        const uint64_t cut = NextCut(fd_, next_ + pieceBytes_, &scanned);
        const bool first = !firstPlanned_;
        batch_.push_back({first ? start_ : next_, cut != 0 ? cut : PieceFile::kToEnd, first});
        firstPlanned_ = true;
        allPlanned_ = cut == 0;
        next_ = cut;
    }
}

void Splitter::Convert(Piece &piece, ByteSink &sink) {
    if (ended_) return;
    PieceFile file;
    InitPieceFile(&file, fd_, piece.first ? "" : kPieceHeader, piece.begin, piece.end);
    Output out(sink);
    piece.outcome = ConvertDocument(api_, &file.ops, Mode::Text, encoding_, true, out).outcome;
    out.Flush();  // the pool reports a failed write in Judge
    piece.error = file.error;
}

// In piece order.  The whole letter's conversion ends where a read fails;
// so does the text of the pieces.  A later piece with no body left (the
// file shrank meanwhile) is where the data ended.
void Splitter::Judge(const Piece &piece, int writeError) {
    if (ended_) return;
    if (piece.error != 0 || piece.outcome == Outcome::NoMemory || piece.first) {
        result_.readError = piece.error;
        result_.outcome = piece.outcome;
    }
    if (piece.error != 0 || piece.outcome != Outcome::Converted || writeError != 0) {
        ended_ = true;
        sink_.Close();
    }
}

SplitResult Splitter::Run(uint64_t start, uint64_t bodyStart, unsigned jobs) {
    start_ = start;
    next_ = start + bodyStart;
    // A piece's text is some 1.05 times its bytes, three times at most.
    const size_t held = 3 * pieceBytes_;
    while (!allPlanned_ && !ended_) {
        PlanBatch();
        JobPool pool(jobs, &sink_, 2 * size_t{jobs}, held);
        pool.Run(
            batch_.size(), [&](size_t i, ByteSink &sink) { Convert(batch_[i], sink); },
            [&](size_t i, int writeError) { Judge(batch_[i], writeError); });
    }
    return result_;
}

}  // namespace

SplitResult ConvertInPieces(const ModuleApi &api, int fd, Encoding encoding, unsigned jobs,
                            size_t pieceBytes, Output &out, uint64_t start) {
    // The module says whether this is a letter, and where its body begins.
    PieceFile whole;
    InitPieceFile(&whole, fd, "", start, PieceFile::kToEnd);
    const DocumentResult probe =
        ConvertDocument(api, &whole.ops, Mode::Detect, encoding, true, out);
    SplitResult result{probe.outcome, whole.error};
    if (probe.outcome != Outcome::Converted || whole.error != 0) return result;
    Splitter splitter(api, fd, encoding, pieceBytes, out);
    return splitter.Run(start, probe.bodyStart, jobs);
}

}  // namespace pcl2txt
