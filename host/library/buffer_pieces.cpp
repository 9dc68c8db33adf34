// Converting a large letter into one block in pieces.  The cuts are found
// first, a small read each; the pieces then convert on the threads, taken
// in order, each into a block reserved for about its text, which is copied
// into the caller's block as soon as the texts before it are known.  A
// piece that fails stops the taking of later ones: every earlier piece is
// taken by then, and the first failure in order is the answer.
#include "buffer_pieces.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "output.h"
#include "pieces_cut.h"
#include "usable_cpus.h"

namespace vs_host_library {

namespace {

// Letters from this size on are cut: on smaller ones, starting threads and
// joining blocks would eat much of what the pieces save.
constexpr uint64_t kPiecesMinBytes = 4u << 20;
constexpr unsigned kMostJobs = 64;

// Body bytes a piece holds at least: large enough that its header and the
// module's set-up cost nothing beside it, small enough that a letter of a
// few MiB still gives every thread work.
constexpr uint64_t kPieceBytes = 512u << 10;
// The most room reserved for a piece's text or, at first, the whole text,
// so that the reservation fits a 32-bit address space.
constexpr uint64_t kLargestReserve = SIZE_MAX / 4;

struct Piece {
    uint64_t begin;
    uint64_t end;  // or PieceFile::kToEnd
    BufferSink text;
    PiecesResult result;
    bool converted = false;
    size_t offset = 0;  // of its text in the joined block
};

// Runs work() on the calling thread and on up to threads - 1 more.  A
// thread that cannot start leaves its share to the others.
template <typename Work>
void OnThreads(unsigned threads, const Work &work) {
    std::vector<std::thread> started;
    try {
        started.reserve(threads - 1);
        for (unsigned i = 1; i < threads; ++i) started.emplace_back(work);
    } catch (...) {
    }
    work();
    for (std::thread &t : started) t.join();
}

void Convert(const vs_pcl_converter *c, int fd, Piece &piece, bool first) {
    try {
        // A piece's text is some 1.05 times its bytes: reserved once, the
        // block seldom grows.  Without the room it grows as it goes.
        if (piece.end != vs_host::PieceFile::kToEnd)
            piece.text.Reserve(static_cast<size_t>(
                std::min<uint64_t>((piece.end - piece.begin) / 4 * 5, kLargestReserve)));
        vs_host::PieceFile file;
        vs_host::InitPieceFile(&file, fd, first ? "" : vs_host::kPieceHeader, piece.begin,
                               piece.end);
        Output out(piece.text);
        DocumentResult doc;
        {
            const ConvertingWith current(c);
            doc = ConvertDocument(c->api, &file.ops, Mode::Text, c->encoding, true, out);
        }
        const bool written = out.Flush();
        piece.result = {doc.outcome, file.error, written ? 0 : out.error()};
    } catch (...) {
        piece.result.outcome = Outcome::NoMemory;
    }
}

bool Failed(const PiecesResult &result) {
    return result.outcome != Outcome::Converted || result.readError != 0 || result.writeError != 0;
}

// The pieces of one letter, their conversion and their joining.  Once a
// piece has converted, the pieces from the first not yet joined on that
// have converted too take their places in the joined text, in order, and
// the thread copies them there while others convert later pieces; a text
// that would reach past the room reserved for the whole waits for Finish,
// which makes the room.  A failed piece ends the joining before it.
class PieceRun {
public:
    PieceRun(const vs_pcl_converter *c, int fd, const std::vector<uint64_t> &cuts, BufferSink &out,
             size_t expected)
        : c_(c), fd_(fd), count_(cuts.size()), pieces_(new Piece[cuts.size()]), out_(out) {
        for (size_t i = 0; i < count_; ++i) {
            pieces_[i].begin = cuts[i];
            pieces_[i].end = i + 1 < count_ ? cuts[i + 1] : vs_host::PieceFile::kToEnd;
        }
        // Without the room, every text waits for Finish.
        if (out_.Reserve(expected + 1) == 0) room_ = expected;
        block_ = out_.end();
    }

    // A thread's share: pieces taken in order until none is left or one failed.
    void Work() {
        while (!failed_) {
            const size_t i = next_++;
            if (i >= count_) return;
            Convert(c_, fd_, pieces_[i], i == 0);
            if (Failed(pieces_[i].result)) failed_ = true;
            Join(i);
        }
    }

    // After every thread: the answer, and on success the whole text in `out`.
    // In order, the text of the whole ends where the first piece failed; a
    // later piece that is no letter found no body left (the file shrank
    // meanwhile): the text ends before it.
    PiecesResult Finish() {
        if (joined_ < count_) {
            const PiecesResult &ended = pieces_[joined_].result;
            if (joined_ == 0 || ended.outcome != Outcome::NotLetter || ended.readError != 0)
                return ended;
        }
        char *block = out_.Extend(size_);
        if (block == nullptr) return {Outcome::Converted, 0, ENOMEM};
        for (size_t i = 0; i < joined_; ++i) {
            pieces_[i].text.CopyTo(block + pieces_[i].offset);
            pieces_[i].text.Free();
        }
        return {};
    }

private:
    void Join(size_t converted) {
        size_t first, last;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            pieces_[converted].converted = true;
            first = joined_;
            while (joined_ < count_ && pieces_[joined_].converted &&
                   !Failed(pieces_[joined_].result)) {
                pieces_[joined_].offset = size_;
                size_ += pieces_[joined_].text.size();
                ++joined_;
            }
            last = joined_;
        }
        for (size_t i = first; i < last; ++i) {
            Piece &piece = pieces_[i];
            if (piece.offset + piece.text.size() > room_) continue;
            piece.text.CopyTo(block_ + piece.offset);
            piece.text.Free();
        }
    }

    const vs_pcl_converter *const c_;
    const int fd_;
    const size_t count_;
    const std::unique_ptr<Piece[]> pieces_;
    BufferSink &out_;
    size_t room_ = 0;        // bytes of `out` reserved for the joined text
    char *block_ = nullptr;  // where the joined text begins
    std::atomic<size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;   // over the fields below and each piece's `converted`
    size_t joined_ = 0;  // pieces with their place in the joined text
    size_t size_ = 0;    // the joined text's bytes
};

}  // namespace

unsigned PieceThreads(unsigned jobs, const vs_host::FdFile *file) {
    struct stat st;
    if (jobs == 1 || file == nullptr || fstat(file->fd, &st) != 0 ||
        st.st_size - file->start < static_cast<off_t>(kPiecesMinBytes))
        return 1;
    if (jobs == 0) jobs = vs_host::UsableCpus();
    return jobs < kMostJobs ? jobs : kMostJobs;
}

PiecesResult ConvertInPieces(const vs_pcl_converter *c, int fd, uint64_t start, uint64_t bodyStart,
                             unsigned threads, BufferSink &out) {
    std::vector<uint64_t> cuts{start};
    for (uint64_t next = start + bodyStart;;) {
        uint64_t scanned = 0;
        next = vs_host::NextCut(fd, next + kPieceBytes, &scanned);
        if (next == 0) break;
        cuts.push_back(next);
    }
    // A letter's text is some 1.05 times its bytes.
    struct stat st;
    const uint64_t bytes = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > start
                               ? static_cast<uint64_t>(st.st_size) - start
                               : 0;
    PieceRun run(c, fd, cuts, out, static_cast<size_t>(std::min(bytes / 4 * 5, kLargestReserve)));
    OnThreads(threads < cuts.size() ? threads : static_cast<unsigned>(cuts.size()),
              [&] { run.Work(); });
    return run.Finish();
}

}  // namespace vs_host_library
