// Planning a letter's pieces some at a time and converting those on the
// ordered task pool.
#include <atomic>
#include <vector>

#include "pieces.h"
#include "task_pool.h"

namespace pcl2txt {

using vs_host::InitPieceFile;
using vs_host::kPieceHeader;
using vs_host::NextCut;
using vs_host::PieceFile;

namespace {

// Pieces planned at a time: their cuts are held while a batch runs.
constexpr size_t kPiecesPlannedAtOnce = 1024;

// The pool's output: the document's, until a piece has ended the text.
// After a failed write nothing more is tried, and the first error stands.
class TextSink final : public ByteSink {
public:
    explicit TextSink(ByteSink &out) : out_(out) {}
    int Put(const char *data, size_t n) override {
        if (closed_) return 0;
        if (error_ == 0) error_ = out_.Put(data, n);
        return error_;
    }
    void Close() { closed_ = true; }
    int error() const { return error_; }

private:
    ByteSink &out_;
    bool closed_ = false;
    int error_ = 0;
};

struct Piece {
    // In the file; the first piece begins at the letter's start, with the
    // header line.
    uint64_t begin;
    uint64_t end;  // or PieceFile::kToEnd
    bool first;
    DocumentAnswer answer;
    int readError = 0;
};

class PieceRun {
public:
    PieceRun(Converters &converters, int fd, size_t pieceBytes, ByteSink &out)
        : converters_(converters), fd_(fd), pieceBytes_(pieceBytes), sink_(out) {}

    // The letter begins at `start` of the file, its body at bodyStart of the letter.
    DocumentAnswer Run(uint64_t start, uint64_t bodyStart, unsigned threads);

private:
    void PlanPieces();
    void Convert(Piece &piece, ByteSink &sink);
    void Judge(const Piece &piece, int writeError);

    Converters &converters_;
    const int fd_;
    const size_t pieceBytes_;
    TextSink sink_;

    uint64_t start_ = 0;  // where the letter begins in the file
    uint64_t next_ = 0;   // where the next piece's body text begins
    bool firstPlanned_ = false;
    bool allPlanned_ = false;
    std::vector<Piece> batch_;
    std::atomic<bool> ended_{false};  // the text has ended: convert no more
    DocumentAnswer result_;
};

void PieceRun::PlanPieces() {
    batch_.clear();
    while (!allPlanned_ && batch_.size() < kPiecesPlannedAtOnce) {
        uint64_t scanned = 0;
        const uint64_t cut = NextCut(fd_, next_ + pieceBytes_, &scanned);
        const bool first = !firstPlanned_;
        batch_.push_back(
            {first ? start_ : next_, cut != 0 ? cut : PieceFile::kToEnd, first, {}, 0});
        firstPlanned_ = true;
        allPlanned_ = cut == 0;
        next_ = cut;
    }
}

void PieceRun::Convert(Piece &piece, ByteSink &sink) {
    if (ended_) return;
    const Converters::Lease converter = converters_.Take();
    if (converter.get() == nullptr) {
        piece.answer = {VS_PCL_NO_MEMORY, 0, converter.message()};
        return;
    }
    PieceFile file;
    InitPieceFile(&file, fd_, piece.first ? "" : kPieceHeader, piece.begin, piece.end);
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_HOST_FILE;
    source.file = &file.ops;
    // The pool reports a failed write in Judge.
    piece.answer = ConvertWith(converter.get(), source, Mode::Text, sink);
    piece.readError = file.error;
}

// In piece order.  The whole letter's conversion ends where a read fails;
// so does the text of the pieces.  A later piece with no body left (the
// file shrank meanwhile) is where the data ended.
void PieceRun::Judge(const Piece &piece, int writeError) {
    if (ended_) return;
    const int result = piece.answer.result;
    if (piece.readError != 0) {
        result_ = {VS_PCL_IO_ERROR, piece.readError, "cannot read the source"};
    } else if (result == VS_PCL_NO_MEMORY || piece.first) {
        result_ = piece.answer;
    }
    if (piece.readError != 0 || result != VS_PCL_OK || writeError != 0) {
        ended_ = true;
        sink_.Close();
    }
}

DocumentAnswer PieceRun::Run(uint64_t start, uint64_t bodyStart, unsigned threads) {
    start_ = start;
    next_ = start + bodyStart;
    // A piece's text is some 1.05 times its bytes, three times at most.
    const size_t held = 3 * pieceBytes_;
    while (!allPlanned_ && !ended_) {
        PlanPieces();
        TaskPool pool(threads, &sink_, 2 * size_t{threads}, held);
        pool.Run(
            batch_.size(), [&](size_t i, ByteSink &sink) { Convert(batch_[i], sink); },
            [&](size_t i, int writeError) { Judge(batch_[i], writeError); });
    }
    if (sink_.error() != 0 && result_.result == VS_PCL_OK)
        result_ = {VS_PCL_STOPPED, sink_.error(), "cannot write"};
    return result_;
}

}  // namespace

DocumentAnswer ConvertInPieces(Converters &converters, vs_pcl_converter *probe, int fd,
                               unsigned threads, size_t pieceBytes, ByteSink &out, uint64_t start) {
    // The module says whether this is a letter, and where its body begins.
    PieceFile whole;
    InitPieceFile(&whole, fd, "", start, PieceFile::kToEnd);
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_HOST_FILE;
    source.file = &whole.ops;
    DocumentAnswer answer = ConvertWith(probe, source, Mode::Detect, out);
    if (whole.error != 0) return {VS_PCL_IO_ERROR, whole.error, "cannot read the source"};
    if (answer.result != VS_PCL_OK) return answer;
    PieceRun pieces(converters, fd, pieceBytes, out);
    return pieces.Run(start, vs_pcl_body_offset(probe), threads);
}

}  // namespace pcl2txt
