// Converting a large letter into one block in pieces.  The cuts are found
// first, a small read each; the pieces then convert on the threads, taken
// in order, each into a block reserved for about its text; the blocks are
// copied into the caller's on the threads again.  A piece that fails stops
// the taking of later ones: every earlier piece is taken by then, and the
// first failure in order is the answer.
#include "buffer_pieces.h"

#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "output.h"
#include "pieces_cut.h"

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

struct Piece {
    uint64_t begin;
    uint64_t end;  // or PieceFile::kToEnd
    BufferSink text;
    PiecesResult result;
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
        // block seldom grows.
        if (piece.end != vs_host::PieceFile::kToEnd &&
            piece.text.Reserve(static_cast<size_t>((piece.end - piece.begin) / 4 * 5)) != 0) {
            piece.result.writeError = ENOMEM;
            return;
        }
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

}  // namespace

unsigned PieceThreads(unsigned jobs, const vs_host::FdFile *file) {
    struct stat st;
    if (jobs == 1 || file == nullptr || fstat(file->fd, &st) != 0 ||
        st.st_size - file->start < static_cast<off_t>(kPiecesMinBytes))
        return 1;
    if (jobs == 0) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
        jobs = usable > 0 ? static_cast<unsigned>(usable) : 1;
    }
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
    const size_t count = cuts.size();
    const auto pieces = std::make_unique<Piece[]>(count);
    for (size_t i = 0; i < count; ++i) {
        pieces[i].begin = cuts[i];
        pieces[i].end = i + 1 < count ? cuts[i + 1] : vs_host::PieceFile::kToEnd;
    }
    if (threads > count) threads = static_cast<unsigned>(count);

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    OnThreads(threads, [&] {
        while (!failed) {
            const size_t i = next++;
            if (i >= count) return;
            Convert(c, fd, pieces[i], i == 0);
            if (Failed(pieces[i].result)) failed = true;
        }
    });

    // In order: the text of the whole ends where the first piece failed.
    // A later piece that is no letter found no body left (the file shrank
    // meanwhile): the text ends before it.
    size_t joined = 0, size = 0;
    for (; joined < count; ++joined) {
        const PiecesResult &result = pieces[joined].result;
        if (joined > 0 && result.outcome == Outcome::NotLetter) break;
        if (Failed(result)) return result;
        pieces[joined].offset = size;
        size += pieces[joined].text.size();
    }
    char *block = out.Extend(size);
    if (block == nullptr) return {Outcome::Converted, 0, ENOMEM};
    next = 0;
    OnThreads(threads, [&] {
        for (size_t i = next++; i < joined; i = next++) {
            pieces[i].text.CopyTo(block + pieces[i].offset);
            pieces[i].text.Free();
        }
    });
    return {};
}

}  // namespace vs_host_library
