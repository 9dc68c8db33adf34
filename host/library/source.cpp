// Opening a source.  The module learns a document's size by seeking to its
// end and bounds its header scan with it, asking again for every byte it
// misses, so the size it is shown must be one the file holds: fstat's for
// a regular file, the end of a block device, the bytes spooled for a
// stream.  A folder is refused at once.
#include "source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "converter.h"
#include "file_system.h"
#include "full_io.h"
#include "source_system.h"

namespace vs_host_library {

namespace {

using WatchedFile = OpenSource::WatchedFile;

WatchedFile *AsWatched(VwHostFile *file) { return reinterpret_cast<WatchedFile *>(file); }

int32_t WatchedRead(VwHostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    WatchedFile *w = AsWatched(file);
    const int32_t result = w->inner->read(w->inner, buffer, size, count);
    if (result != 0 || *count > size) w->readFailed = true;
    return result;
}
int32_t WatchedSeek(VwHostFile *file, int32_t origin, uint32_t offset) {
    return AsWatched(file)->inner->seek(AsWatched(file)->inner, origin, offset);
}
int32_t WatchedTell(VwHostFile *file, uint32_t *position) {
    return AsWatched(file)->inner->tell(AsWatched(file)->inner, position);
}
int32_t WatchedQuery(VwHostFile *file, int32_t code, uintptr_t arg) {
    return AsWatched(file)->inner->query(AsWatched(file)->inner, code, arg);
}
int32_t WatchedSeek64(VwHostFile *file, int32_t origin, int64_t offset) {
    return AsWatched(file)->inner->seek64(AsWatched(file)->inner, origin, offset);
}
int32_t WatchedTell64(VwHostFile *file, int64_t *position) {
    return AsWatched(file)->inner->tell64(AsWatched(file)->inner, position);
}

// An entry of ours where the caller's file has one, null where it has none.
template <typename Fn>
Fn Like(Fn theirs, Fn ours) {
    return theirs != nullptr ? ours : nullptr;
}

}  // namespace

const char *InvalidSource(const vs_pcl_source &source) {
    // The kind as the caller's integer: a value no enumerator has is not
    // one C++ may load as the enum.
    int kind;
    static_assert(sizeof kind == sizeof source.kind, "the kind is an int in C");
    std::memcpy(&kind, &source.kind, sizeof kind);
    switch (kind) {
    case VS_PCL_SOURCE_PATH: return source.path == nullptr ? "no path" : nullptr;
    case VS_PCL_SOURCE_FD: return nullptr;  // a bad descriptor is the system's EBADF
    case VS_PCL_SOURCE_MEMORY:
        return source.data == nullptr && source.size != 0 ? "no data for a size" : nullptr;
    case VS_PCL_SOURCE_HOST_FILE: return source.file == nullptr ? "no host file" : nullptr;
    }
    return "unknown source kind";
}

OpenSource::~OpenSource() {
    if (pathFd_ >= 0) ::close(pathFd_);
    if (spoolFd_ >= 0) ::close(spoolFd_);
    // The caller's descriptor goes back to where it stood: reading it moved it.
    if (restore_) ::lseek(fd_.fd, static_cast<off_t>(fd_.start), SEEK_SET);
}

OpenFailure OpenSource::Open(const vs_pcl_source &source, bool headOnly, const NameHooks &hooks,
                             const std::atomic<bool> &interrupted) {
    switch (source.kind) {
    case VS_PCL_SOURCE_PATH: {
        const int fd = vs_host::OpenForReading(source.path);
        if (fd < 0) return {errno, OpenFailure::Stage::Open};
        pathFd_ = fd;
        return OpenFd(fd, headOnly, hooks, interrupted);
    }
    case VS_PCL_SOURCE_FD:
        if (source.fd < 0) return {EBADF, OpenFailure::Stage::Open};
        return OpenFd(source.fd, headOnly, hooks, interrupted);
    case VS_PCL_SOURCE_MEMORY:
        vs_host::InitMemoryFile(&memory_, source.data, source.size);
        file_ = &memory_.ops;
        return {};
    case VS_PCL_SOURCE_HOST_FILE: {
        VwHostFile *inner = source.file;
        host_.ops = {nullptr,
                     Like(inner->read, WatchedRead),
                     nullptr,
                     Like(inner->seek, WatchedSeek),
                     Like(inner->tell, WatchedTell),
                     Like(inner->query, WatchedQuery),
                     nullptr,
                     Like(inner->seek64, WatchedSeek64),
                     Like(inner->tell64, WatchedTell64)};
        host_.inner = inner;
        host_.readFailed = false;
        file_ = &host_.ops;
        return {};
    }
    }
    return {EINVAL, OpenFailure::Stage::Open};
}

OpenFailure OpenSource::OpenFd(int fd, bool headOnly, const NameHooks &hooks,
                               const std::atomic<bool> &interrupted) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {errno, OpenFailure::Stage::Open};
    if (S_ISDIR(st.st_mode)) return {EISDIR, OpenFailure::Stage::Open};
    const bool positioned = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    if (!positioned && !headOnly) return Spool(fd, hooks, interrupted);
    // A descriptor this source opened stands at its start.
    const off_t start = positioned && fd != pathFd_ ? ::lseek(fd, 0, SEEK_CUR) : 0;
    if (start < 0) return {errno, OpenFailure::Stage::Open};
    if (headOnly) return ReadHead(fd, positioned, static_cast<uint64_t>(start));
    off_t end = st.st_size;
    if (S_ISREG(st.st_mode) && end - start <= static_cast<off_t>(kReadWholeBytes)) {
        OpenFailure failure;
        if (ReadWhole(fd, static_cast<uint64_t>(start),
                      end > start ? static_cast<uint64_t>(end - start) : 0, &failure) ||
            failure.error != 0)
            return failure;
    }
    if (S_ISBLK(st.st_mode)) {
        end = ::lseek(fd, 0, SEEK_END);
        if (end < 0 || ::lseek(fd, start, SEEK_SET) != start)
            return {errno, OpenFailure::Stage::Open};
    }
    vs_host::InitFdFile(&fd_, fd, start, end > start ? end - start : 0);
    restore_ = pathFd_ < 0;
    file_ = &fd_.ops;
    return {};
}

OpenFailure OpenSource::Spool(int fd, const NameHooks &hooks,
                              const std::atomic<bool> &interrupted) {
    spoolFd_ = OpenUnlinked(hooks);
    if (spoolFd_ < 0) return {errno, OpenFailure::Stage::Spool};
    std::vector<char> block(256 * 1024);
    int64_t size = 0;
    for (;;) {
        if (interrupted.load()) return {ECANCELED, OpenFailure::Stage::Stopped};
        const ssize_t n = ReadStream(fd, block.data(), block.size(), &interrupted);
        if (n < 0 && errno == EINTR) return {ECANCELED, OpenFailure::Stage::Stopped};
        if (n < 0) return {errno, OpenFailure::Stage::Read};
        if (n == 0) break;
        if (const int error = vs_host::WriteAll(spoolFd_, block.data(), static_cast<size_t>(n)))
            return {error, OpenFailure::Stage::Spool};
        size += n;
    }
    if (::lseek(spoolFd_, 0, SEEK_SET) != 0) return {errno, OpenFailure::Stage::Spool};
    vs_host::InitFdFile(&fd_, spoolFd_, 0, size);
    file_ = &fd_.ops;
    return {};
}

OpenFailure OpenSource::ReadHead(int fd, bool positioned, uint64_t start) {
    head_.resize(kRecognitionBytes + 1);
    size_t got = 0;
    while (got < head_.size()) {
        const ssize_t n = positioned
                              ? vs_host::ReadAt(fd, &head_[got], head_.size() - got, start + got)
                              : ReadStream(fd, &head_[got], head_.size() - got, nullptr);
        if (n < 0) return {errno, OpenFailure::Stage::Read};
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    head_.resize(got);
    vs_host::InitMemoryFile(&memory_, head_.data(), head_.size());
    file_ = &memory_.ops;
    return {};
}

bool OpenSource::ReadWhole(int fd, uint64_t start, uint64_t size, OpenFailure *failure) {
    // One byte more than the file holds shows that it ended there.  pread
    // leaves the caller's descriptor where it stood.  The block is not
    // cleared: the read fills what is used of it.
    const size_t bytes = static_cast<size_t>(size);  // at most kReadWholeBytes
    whole_.reset(new (std::nothrow) char[bytes + 1]);
    if (whole_ == nullptr) return false;  // read through the descriptor instead
    const ssize_t n = vs_host::ReadAt(fd, whole_.get(), bytes + 1, start);
    if (n < 0) {
        *failure = {errno, OpenFailure::Stage::Read};
        return false;
    }
    if (static_cast<uint64_t>(n) != size) {
        whole_.reset();
        return false;
    }
    vs_host::InitMemoryFile(&memory_, whole_.get(), size);
    file_ = &memory_.ops;
    return true;
}

uint64_t OpenSource::size() const {
    if (file_ == &memory_.ops) return memory_.size;
    if (file_ == &fd_.ops) return static_cast<uint64_t>(fd_.size);
    return kUnknownBytes;
}

long OpenSource::Head(unsigned char *bytes, size_t n) {
    if (file_ == &memory_.ops) {
        const size_t have = memory_.size < n ? static_cast<size_t>(memory_.size) : n;
        if (have != 0) std::memcpy(bytes, memory_.data, have);
        return static_cast<long>(have);
    }
    if (file_ == &fd_.ops) {
        const ssize_t got = vs_host::ReadAt(fd_.fd, bytes, n, static_cast<uint64_t>(fd_.start));
        if (got < 0) fd_.error = errno;
        return static_cast<long>(got);  // at most n, a header's few bytes
    }
    // The caller's file: read from its start, then put it back there.
    VwHostFile *file = host_.inner;
    size_t have = 0;
    bool failed = file->seek(file, VW_SEEK_SET, 0) != 0;
    for (uint32_t count = 1; !failed && have < n && count != 0;) {
        failed = file->read(file, bytes + have, static_cast<uint32_t>(n - have), &count) != 0 ||
                 count > n - have;
        if (!failed) have += count;
    }
    file->seek(file, VW_SEEK_SET, 0);
    return failed ? -1 : static_cast<long>(have);
}

}  // namespace vs_host_library
