// A caller's source, open as the module's file: a path, a descriptor, bytes
// in memory or the caller's own file operations.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

#include "host_files.h"
#include "temporary.h"
#include "vs_pcl/vs_pcl_host.h"

namespace vs_host_library {

// Recognition reads at most VS_PCL_RECOGNITION_BYTES of a path or
// descriptor, and one byte more: all a header line within them needs, and
// no further into an endless stream.
inline constexpr size_t kRecognitionBytes = VS_PCL_RECOGNITION_BYTES;
// A regular file of up to this many bytes is read whole, in one call, and
// converted from memory: the module's seeks and refills then cost no
// system call.  Beyond it reading in blocks costs nothing worth saving.
inline constexpr uint64_t kReadWholeBytes = 256 * 1024;

// Why a source did not open: the errno, and what it struck.
struct OpenFailure {
    enum class Stage { Open, Read, Spool, Stopped };
    int error = 0;  // 0: opened
    Stage stage = Stage::Open;
};

// Why the source's fields are no source, or null when they are one.
const char *InvalidSource(const vs_pcl_source &source);

class OpenSource {
public:
    OpenSource() = default;
    ~OpenSource();
    OpenSource(const OpenSource &) = delete;
    OpenSource &operator=(const OpenSource &) = delete;

    // Opens a valid source.  `headOnly`: only recognition will read it, so
    // a path or descriptor is read no further than kRecognitionBytes + 1.  Spooling a
    // stream stops once `interrupted` is set.
    OpenFailure Open(const vs_pcl_source &source, bool headOnly, const NameHooks &hooks,
                     const std::atomic<bool> &interrupted);
    VwHostFile *file() { return file_; }
    // The document's size in bytes where it is known before reading it,
    // else kUnknownBytes (converter.h).
    uint64_t size() const;
    // Up to n bytes from the start of the document; how many there were,
    // or -1 when a read failed (with readError() set for a descriptor's).
    long Head(unsigned char *bytes, size_t n);
    // The descriptor file the document is read from (a path's, a
    // descriptor's or the spool of a stream), else null.
    const vs_host::FdFile *fdFile() const { return file_ == &fd_.ops ? &fd_ : nullptr; }
    // The errno of the first failed read of the document, else 0: a
    // descriptor's, or EIO for a read of the caller's file that failed.
    int readError() const {
        return file_ == &fd_.ops ? fd_.error : file_ == &host_.ops && host_.readFailed ? EIO : 0;
    }

    // The caller's file behind one of ours that passes every call on and
    // notes a read that failed, which the module takes as the end of the
    // data: the caller must not get a shortened text as a success.
    struct WatchedFile {
        VwHostFile ops;
        VwHostFile *inner;
        bool readFailed;
    };

private:
    OpenFailure OpenFd(int fd, bool headOnly, const NameHooks &hooks,
                       const std::atomic<bool> &interrupted);
    OpenFailure Spool(int fd, const NameHooks &hooks, const std::atomic<bool> &interrupted);
    OpenFailure ReadHead(int fd, bool positioned, uint64_t start);
    // Reads a regular file's `size` bytes from `start` in one call; false
    // when the file no longer holds just those (it changed meanwhile).
    bool ReadWhole(int fd, uint64_t start, uint64_t size, OpenFailure *failure);

    int pathFd_ = -1;       // the path's descriptor, which this source closes
    int spoolFd_ = -1;      // a stream's spool, which this source closes
    bool restore_ = false;  // the caller's descriptor goes back to fd_.start
    vs_host::FdFile fd_{};
    vs_host::MemoryFile memory_{};
    WatchedFile host_{};
    std::string head_;               // a stream's first bytes, for recognition alone
    std::unique_ptr<char[]> whole_;  // a small file's bytes, read whole
    VwHostFile *file_ = nullptr;
};

}  // namespace vs_host_library
