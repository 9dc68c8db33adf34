// A document's lifecycle from the Proc's allocation to its free, with the
// checks every path keeps, the failing ones too: VwLocalUp stores its
// Stream or null and leaves the default fill in the slots, VwLocalDown
// hands the file back, and once the Proc is freed no memory handle, lock or
// heap block made since the start is kept.  Setting the routines, the
// section and the reads are the caller's, between construction and
// destruction; whatever way the caller leaves, the rest still runs.
// Tests linked with the module's sources use it (the heap is counted
// through heap_count.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vs_pcl/vs_pcl.h"

namespace vs_test {

// Told of every invariant checked; ok false when it is broken.
using DocumentCheck = std::function<void(bool ok, const char *what, const std::string &detail)>;

class DocumentLifecycle {
public:
    // Takes the host's and the heap's counts, allocates the Proc and, when
    // it was made, brings the Stream up over file.  beforeLocalUp, when
    // given, runs between the two: the place to make the Stream's own
    // allocations fail.
    DocumentLifecycle(VwHostFile *file, DocumentCheck check,
                      const std::function<void()> &beforeLocalUp = nullptr);
    // Closes the document if it was opened, takes the Stream down, frees
    // the Proc, then checks that nothing is kept.
    ~DocumentLifecycle();
    DocumentLifecycle(const DocumentLifecycle &) = delete;
    DocumentLifecycle &operator=(const DocumentLifecycle &) = delete;

    VwProc *proc() const { return proc_; }
    VwStream *stream() const { return stream_; }

    // VwStreamOpen into a file information area of the least size the
    // module may assume; -1 with no Stream to open.
    int32_t Open();
    const uint8_t *info() const { return info_; }

private:
    VwHostFile *file_;
    DocumentCheck check_;
    VwProc *proc_ = nullptr;
    VwStream *stream_ = nullptr;
    bool opened_ = false;
    uint8_t info_[VW_FILEINFO_MIN_SIZE] = {};
    uint32_t blocksAtStart_ = 0;
    uint32_t lockedAtStart_ = 0;
    int64_t heapAtStart_ = 0;
};

}  // namespace vs_test
