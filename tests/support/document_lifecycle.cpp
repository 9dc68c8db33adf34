// The lifecycle's steps and the checks around them.
#include "document_lifecycle.h"

#include "default_slots.h"
#include "heap_count.h"
#include "test_host.h"

namespace vs_test {

namespace {

// Where VwLocalUp must store something: null or a Stream.
VwStream *const kUnwritten = reinterpret_cast<VwStream *>(1);

std::string Positions(const std::vector<int> &positions) {
    std::string text;
    for (const int position : positions) text += std::to_string(position) + ' ';
    return text;
}

}  // namespace

DocumentLifecycle::DocumentLifecycle(VwHostFile *file, DocumentCheck check,
                                     const std::function<void()> &beforeLocalUp)
    : file_(file), check_(std::move(check)) {
    // Taken before VwAllocProc, so the Proc's own blocks are part of what the destructor expects
    // to be gone.
    blocksAtStart_ = LiveBlocks();
    lockedAtStart_ = LockedBlocks();
    heapAtStart_ = HeapBlocksLive();
    proc_ = VwAllocProc();
    // stream_ stays null here, so Open answers -1 and the destructor only compares the counts.
    if (proc_ == nullptr) return;
    if (beforeLocalUp) beforeLocalUp();
    VwStream *stream = kUnwritten;
    VwLocalUp(file_, &stream, proc_);
    check_(stream != kUnwritten, "VwLocalUp stores a Stream or null", "");
    // The marker becomes null, so Open and the destructor never pass it to the module as a Stream.
    stream_ = stream == kUnwritten ? nullptr : stream;
    const std::vector<int> off = SlotsOffTheDefaultFill(proc_);
    check_(off.empty(), "default fill", "positions " + Positions(off));
}

int32_t DocumentLifecycle::Open() {
    if (stream_ == nullptr) return -1;
    // Set before the call, so the destructor closes the Stream even when opening fails.
    opened_ = true;
    return VwStreamOpen(stream_, 0, nullptr, info_, proc_);
}

DocumentLifecycle::~DocumentLifecycle() {
    if (opened_) VwStreamClose(stream_, proc_);
    if (stream_ != nullptr) {
        VwHostFile *back = nullptr;
        VwLocalDown(stream_, &back);
        check_(back == file_, "file handed back", "");
    }
    if (proc_ != nullptr) VwFreeProc(proc_);
    // All three counts are read before any check runs, so what a check or its detail text
    // allocates cannot alter them.
    const uint32_t blocks = LiveBlocks();
    const uint32_t locked = LockedBlocks();
    const int64_t heap = HeapBlocksLive();
    // Widening to 64 bits lets the difference go negative: 3 blocks at the start and 2 now give
    // "-1 kept", not a wrapped count.
    check_(blocks == blocksAtStart_, "no memory handle kept",
           std::to_string(int64_t{blocks} - blocksAtStart_) + " kept");
    check_(locked == lockedAtStart_, "no memory handle left locked",
           std::to_string(int64_t{locked} - lockedAtStart_) + " locked");
    check_(heap == heapAtStart_, "no heap block kept",
           std::to_string(heap - heapAtStart_) + " kept");
}

}  // namespace vs_test
