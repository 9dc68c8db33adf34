// The pieces of one letter: planned one at a time as threads take them,
// converted each by the module as a letter of its own, and written out in
// order.
//
// One thread at a time writes to the destination, and the turn moves only
// when the piece whose turn it is ends, so the destination needs no lock.
// A writer thread of its own puts each piece's text out as the piece ends,
// so that writing (to a file, a third of the time of converting on one
// thread) goes on beside converting instead of between.  Where it cannot
// start, the piece whose turn it is writes straight out, and a piece that
// ends before its turn leaves its text for the thread that ends the piece
// before it, which writes it and moves the turn on.  A piece that fails
// ends the text there: the pieces after it are dropped.
#include "pieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "address_space.h"
#include "output.h"
#include "piece_file.h"
#include "pieces_cut.h"
#include "sinks.h"
#include "usable_cpus.h"

namespace vs_host_library {

namespace {

struct Piece {
    uint64_t begin = 0;
    uint64_t end = 0;  // or PieceFile::kToEnd
    // Its text, while it waits for its turn; the block stays with the slot,
    // so that a later piece need not be given new pages and fault them in.
    BufferSink held;
    bool streaming = false;  // its turn came while it converted
    bool ended = false;
    bool retried = false;  // converted again at its turn, having run out of memory
    PiecesResult result;
};

bool Failed(const PiecesResult &result) {
    return result.outcome != Outcome::Converted || result.readError != 0;
}

// Runs work(false) on up to threads - 1 more threads, and work(true) on
// the calling thread.  A thread that cannot start leaves its share to the
// others.
template <typename Work>
void OnThreads(unsigned threads, const Work &work) {
    std::vector<std::thread> started;
    try {
        started.reserve(threads - 1);
        for (unsigned i = 1; i < threads; ++i) started.emplace_back(work, false);
    } catch (...) {
    }
    work(true);
    for (std::thread &t : started) t.join();
}

class PieceRun {
public:
    PieceRun(const vs_pcl_converter *c, int fd, uint64_t start, uint64_t bodyStart,
             unsigned threads, size_t pieceBytes, ByteSink &out, size_t mostAtOnce)
        : c_(c),
          fd_(fd),
          start_(start),
          pieceBytes_(pieceBytes),
          heldBytes_(3 * pieceBytes),
          out_(out),
          mostAtOnce_(mostAtOnce),
          slots_(2 * size_t{threads}),
          cut_(start + bodyStart) {}

    // A thread's share: pieces taken in order until none is left or the
    // run has stopped, each written through the same output block: the
    // caller's, made before any thread took address space, or one of the
    // thread's own.  A thread that cannot have one (a tight address space)
    // leaves the pieces to the others.
    void Work(char *callerBlock) {
        std::unique_ptr<char[]> own;
        if (callerBlock == nullptr) own.reset(new (std::nothrow) char[Output::kBlock]);
        char *block = callerBlock != nullptr ? callerBlock : own.get();
        if (block == nullptr) return;
        size_t index;
        while (Take(&index)) {
            Convert(index, block);
            Ended(index, block);
        }
    }

    PiecesResult result() const { return result_; }

    // Starts the writer thread on its own block; where it cannot start,
    // the pieces' threads write.
    std::thread StartWriter(char *block) {
        writer_ = true;
        try {
            return std::thread(&PieceRun::Write, this, block);
        } catch (...) {
            writer_ = false;
            return {};
        }
    }

    // A write of piece `index`'s text.
    int Put(size_t index, const char *data, size_t n) {
        if (stopped_.load()) return ECANCELED;
        Piece &piece = Slot(index);
        if (!piece.streaming) {
            if (writer_ || turn_.load() != index) {
                if (piece.held.size() + n <= heldBytes_ && piece.held.Put(data, n) == 0) return 0;
                // No room to hold more: the piece waits for its turn.
                std::unique_lock<std::mutex> lock(mutex_);
                moved_.wait(lock, [&] { return stopped_.load() || turn_.load() == index; });
                if (stopped_.load()) return ECANCELED;
            }
            piece.streaming = true;
            const int error = EmitHeld(piece);
            if (error != 0) return error;
        }
        return Emit(data, n);
    }

private:
    class PieceSink final : public ByteSink {
    public:
        PieceSink(PieceRun &run, size_t index) : run_(run), index_(index) {}
        int Put(const char *data, size_t n) override { return run_.Put(index_, data, n); }

    private:
        PieceRun &run_;
        size_t index_;
    };

    Piece &Slot(size_t index) { return slots_[index % slots_.size()]; }

    // Takes the next piece and finds where it ends, once its slot is free.
    bool Take(size_t *index) {
        std::unique_lock<std::mutex> lock(mutex_);
        moved_.wait(lock, [&] {
            return stopped_.load() || next_ >= count_ || next_ < turn_.load() + slots_.size();
        });
        if (stopped_.load() || next_ >= count_) return false;
        const size_t i = next_++;
        Piece &piece = Slot(i);
        piece.held.Clear();
        piece.streaming = piece.ended = piece.retried = false;
        piece.result = {};
        piece.begin = i == 0 ? start_ : cut_;
        // With no memory to look for the next cut, the rest is one piece.
        uint64_t cut = 0;
        try {
            uint64_t scanned = 0;
            cut = vs_host::NextCut(fd_, cut_ + pieceBytes_, &scanned);
        } catch (...) {
        }
        piece.end = cut != 0 ? cut : vs_host::PieceFile::kToEnd;
        if (cut == 0) count_ = i + 1;
        cut_ = cut;
        *index = i;
        return true;
    }

    void Convert(size_t index, char *block) {
        Piece &piece = Slot(index);
        try {
            vs_host::PieceFile file;
            vs_host::InitPieceFile(&file, fd_, index == 0 ? "" : vs_host::kPieceHeader, piece.begin,
                                   piece.end);
            PieceSink sink(*this, index);
            Output out(sink, block);
            DocumentResult doc;
            {
                const ConvertingWith current(c_, kUnknownBytes);
                doc = ConvertDocument(c_->api, &file.ops, Mode::Text, c_->encoding, true, out);
            }
            out.Flush();
            piece.result = {doc.outcome, file.error};
        } catch (...) {
            piece.result = {Outcome::NoMemory, 0};
        }
    }

    // Piece `index` has ended: when its turn has come, it and the ended
    // pieces after it go out, in order, unless the writer puts them out.
    void Ended(size_t index, char *block) {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot(index).ended = true;
        if (writer_) {
            pieceEnded_.notify_one();
            return;
        }
        if (turn_.load() != index) return;
        while (PutOutTurn(lock, block) && turn_.load() < count_ && Slot(turn_.load()).ended) {
        }
    }

    // The writer's share: each piece's text out, in order, as it ends.  Its
    // block is for a piece converted again at its turn.
    void Write(char *block) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            pieceEnded_.wait(lock, [&] {
                return stopped_.load() || turn_.load() >= count_ || Slot(turn_.load()).ended;
            });
            if (stopped_.load() || turn_.load() >= count_) return;
            PutOutTurn(lock, block);
        }
    }

    // Puts out the text of the piece whose turn it is, which has ended, and
    // moves the turn on; false once the run has stopped.  In the whole
    // letter's conversion the text ends where a read fails; so does the
    // text of the pieces.  A later piece that is no letter found no body
    // left (the file shrank meanwhile): the text ends before it.
    bool PutOutTurn(std::unique_lock<std::mutex> &lock, char *block) {
        Piece &piece = Slot(turn_.load());
        // A thread short of memory (a new thread's heap is the first thing a
        // tight address space refuses) leaves its piece to this one, which
        // has a block: at its turn, a piece that wrote nothing out converts
        // again, straight out, as on one thread.
        if (piece.result.outcome == Outcome::NoMemory && !piece.streaming && !piece.retried &&
            !stopped_.load()) {
            piece.retried = piece.streaming = true;
            memoryShort_ = true;
            piece.held.Free();
            lock.unlock();
            Convert(turn_.load(), block);
            lock.lock();
        }
        const PiecesResult ended = piece.result;
        const bool dataEnded =
            turn_.load() != 0 && ended.outcome == Outcome::NotLetter && ended.readError == 0;
        if (!stopped_.load() && !dataEnded) {
            lock.unlock();
            EmitHeld(piece);
            lock.lock();
        }
        if (memoryShort_)
            piece.held.Free();
        else
            piece.held.Clear();
        piece.ended = false;  // the slot is free for a later piece
        if (Failed(ended) || stopped_.load()) {
            if (!dataEnded && !stopped_.load()) result_ = ended;
            Stop();
            return false;
        }
        turn_.store(turn_.load() + 1);
        moved_.notify_all();
        return true;
    }

    // In writes of at most mostAtOnce_ bytes: a callback gets chunks of at
    // most an output block, as from one conversion; a descriptor takes
    // the whole, where writes of 64 KiB to a file took a third longer.
    int EmitHeld(Piece &piece) {
        int error = 0;
        for (size_t at = 0; at < piece.held.size() && error == 0; at += mostAtOnce_)
            error = Emit(piece.held.data() + at, std::min(mostAtOnce_, piece.held.size() - at));
        piece.held.Clear();
        return error;
    }

    int Emit(const char *data, size_t n) {
        const int error = out_.Put(data, n);
        if (error != 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            Stop();
        }
        return error;
    }

    // Under mutex_: no piece is taken or put out after this.
    void Stop() {
        stopped_ = true;
        moved_.notify_all();
        pieceEnded_.notify_one();
    }

    const vs_pcl_converter *const c_;
    const int fd_;
    const uint64_t start_;
    const size_t pieceBytes_;
    const size_t heldBytes_;
    ByteSink &out_;
    const size_t mostAtOnce_;

    std::mutex mutex_;
    std::condition_variable moved_;       // the turn moved, or the run stopped
    std::condition_variable pieceEnded_;  // for the writer: a piece ended, or the run stopped
    std::vector<Piece> slots_;            // piece i in slots_[i % size]: those under way
    size_t next_ = 0;                     // the next piece to take
    size_t count_ = SIZE_MAX;             // the pieces in all, once the last is planned
    uint64_t cut_;                        // where the next piece's body begins
    // The piece whose text goes out now, moved under mutex_ by the thread
    // that ends it, and read without it by a piece asking whether its turn
    // has come.
    std::atomic<size_t> turn_{0};
    std::atomic<bool> stopped_{false};  // a piece failed or a write did: take no more
    bool writer_ = false;               // a writer thread puts the text out, set before any piece
    // A piece ran out of memory, or the process has a limit on its address
    // space, where the blocks kept idle are what runs out: blocks are given
    // back as each piece ends.
    bool memoryShort_ = AddressSpaceLimited();
    PiecesResult result_;
};

}  // namespace

unsigned PieceThreads(unsigned jobs, const vs_host::FdFile *file) {
    if (jobs == 1 || file == nullptr || file->size < static_cast<int64_t>(kPiecesMinBytes))
        return 1;
    if (jobs == 0) jobs = vs_host::UsableCpus();
    // Under a limit on address space each thread's stack takes from what
    // the pieces' blocks need: two threads, where more ran short.
    constexpr unsigned kMostJobsLimited = 2;
    const unsigned most = AddressSpaceLimited() ? kMostJobsLimited : kMostJobs;
    return jobs < most ? jobs : most;
}

PiecesResult ConvertInPieces(const vs_pcl_converter *c, int fd, uint64_t start, uint64_t bodyStart,
                             unsigned threads, size_t pieceBytes, ByteSink &out,
                             size_t mostAtOnce) {
    const std::unique_ptr<char[]> block(new (std::nothrow) char[Output::kBlock]);
    if (block == nullptr) return {Outcome::NoMemory, 0};
    PieceRun run(c, fd, start, bodyStart, threads, pieceBytes, out, mostAtOnce);
    std::unique_ptr<char[]> writerBlock;
    std::thread writer;
    // Under a limit on address space a thread's stack takes from what the
    // blocks need.
    if (threads >= 2 && !AddressSpaceLimited()) {
        writerBlock.reset(new (std::nothrow) char[Output::kBlock]);
        if (writerBlock != nullptr) writer = run.StartWriter(writerBlock.get());
    }
    OnThreads(threads, [&](bool caller) { run.Work(caller ? block.get() : nullptr); });
    if (writer.joinable()) writer.join();
    return run.result();
}

}  // namespace vs_host_library
