// libvs_pcl_host through its C API, as a program linking it would use it:
// every source into every destination, the header check, errors, stopping,
// two converters with two buffer sizes on two threads, and a large letter
// converted in pieces on several threads to the text of one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host_api.h"
#include "temp_file.h"
#include "vs_pcl/vs_pcl_host.h"

namespace {

using namespace vs_test;

const std::string kLetter = VS_PCL_SOURCE_DIR "/examples/letter.pcl";
const std::string kLetterText = ReadFile(VS_PCL_SOURCE_DIR "/tests/fixtures/golden/letter.txt");

TEST(HostLibrary, EverySourceGivesTheLetterText) {
    Converter conv;
    const std::string bytes = ReadFile(kLetter);
    const int fd = ::open(kLetter.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    const vs_pcl_source path = Path(kLetter.c_str());
    vs_pcl_source descriptor{};
    descriptor.kind = VS_PCL_SOURCE_FD;
    descriptor.fd = fd;
    for (const vs_pcl_source &source : {path, descriptor, Memory(bytes)}) {
        int result;
        EXPECT_EQ(ToBuffer(conv.c, source, &result), kLetterText) << "source kind " << source.kind;
        EXPECT_EQ(result, VS_PCL_OK) << vs_pcl_message(conv.c);
    }
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "the caller's offset moved";
    ::close(fd);
}

TEST(HostLibrary, CallbackAndDescriptorGetTheSameText) {
    Converter conv;
    const vs_pcl_source source = Path(kLetter.c_str());
    std::string viaCallback;
    ASSERT_EQ(vs_pcl_convert(conv.c, &source, Append, &viaCallback), VS_PCL_OK);
    EXPECT_EQ(viaCallback, kLetterText);

    FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(vs_pcl_convert_to_fd(conv.c, &source, fileno(file)), VS_PCL_OK);
    std::string viaFd(kLetterText.size() + 16, '\0');
    viaFd.resize(::pread(fileno(file), viaFd.data(), viaFd.size(), 0));
    std::fclose(file);
    EXPECT_EQ(viaFd, kLetterText);
}

TEST(HostLibrary, HeaderCheckAndReasons) {
    const struct {
        const char *bytes;
        int strict;
        int result;
        const char *message;
        uint64_t bodyOffset;
    } kCases[] = {
        {";12,x\nHello\n", 1, VS_PCL_OK, "", 6},
        {"x;a,b\nHello\n", 1, VS_PCL_NOT_LETTER, "loose header: starts with 'x', not ';'", 0},
        {"x;a,b\nHello\n", 0, VS_PCL_OK, "", 6},
        // Any non-zero setting is strict, not only 1.
        {"x;a,b\nHello\n", 2, VS_PCL_NOT_LETTER, "loose header: starts with 'x', not ';'", 0},
        {"x;a,b\nHello\n", -1, VS_PCL_NOT_LETTER, "loose header: starts with 'x', not ';'", 0},
        {"no header here", 0, VS_PCL_NOT_LETTER, "not a PC File 5.0 letter", 0},
        {"", 1, VS_PCL_NOT_LETTER, "not a PC File 5.0 letter", 0},
    };
    Converter conv;
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.bytes);
        ASSERT_EQ(vs_pcl_set_strict_header(conv.c, row.strict), VS_PCL_OK);
        const std::string bytes = row.bytes;
        const vs_pcl_source source = Memory(bytes);
        EXPECT_EQ(vs_pcl_detect(conv.c, &source), row.result);
        EXPECT_STREQ(vs_pcl_message(conv.c), row.message);
        EXPECT_EQ(vs_pcl_body_offset(conv.c), row.bodyOffset);
        std::string text;
        EXPECT_EQ(vs_pcl_convert(conv.c, &source, Append, &text), row.result);
        EXPECT_EQ(text.empty(), row.result != VS_PCL_OK) << text;
    }
}

TEST(HostLibrary, ErrorsAreCodesWithMessages) {
    Converter conv;
    const vs_pcl_source missing = Path("/nonexistent/letter.pcl");
    int result;
    ToBuffer(conv.c, missing, &result);
    EXPECT_EQ(result, VS_PCL_IO_ERROR);
    EXPECT_EQ(vs_pcl_errno(conv.c), ENOENT);
    EXPECT_NE(std::strstr(vs_pcl_message(conv.c), "/nonexistent/letter.pcl"), nullptr);

    EXPECT_EQ(vs_pcl_set_encoding(conv.c, "ebcdic"), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_set_buffer_kib(conv.c, 0), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_set_buffer_kib(conv.c, VW_OPTION_BUFFER_KIB_LIMIT), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_set_encoding(conv.c, "Latin1"), VS_PCL_OK);
    EXPECT_STREQ(vs_pcl_message(conv.c), "");

    vs_pcl_converter *none = nullptr;
    EXPECT_EQ(vs_pcl_open("/nonexistent/libvs_pcl.so", &none), VS_PCL_MODULE_ERROR);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(std::strstr(vs_pcl_message(none), "/nonexistent/libvs_pcl.so"), nullptr);
    EXPECT_EQ(vs_pcl_detect(none, &missing), VS_PCL_MODULE_ERROR);
    vs_pcl_close(none);
}

TEST(HostLibrary, CallbackStopsTheDocument) {
    Converter conv;
    const vs_pcl_source source = Path(VS_PCL_SOURCE_DIR "/examples/long.pcl");
    int calls = 0;
    const auto stop = [](void *context, const char *, size_t) {
        return ++*static_cast<int *>(context);
    };
    EXPECT_EQ(vs_pcl_convert(conv.c, &source, stop, &calls), VS_PCL_STOPPED);
    EXPECT_EQ(calls, 1);
}

TEST(HostLibrary, TraceMatchesTheGolden) {
    Converter conv;
    const vs_pcl_source source = Path(kLetter.c_str());
    std::string trace;
    ASSERT_EQ(vs_pcl_trace(conv.c, &source, Append, &trace), VS_PCL_OK);
    EXPECT_EQ(trace, ReadFile(VS_PCL_SOURCE_DIR "/tests/fixtures/golden/letter.trace"));
    char id[2];
    ASSERT_EQ(vs_pcl_module_info(conv.c, VW_INFO_ID, id, sizeof id), VS_PCL_OK);
    uint16_t number;
    std::memcpy(&number, id, sizeof number);
    EXPECT_EQ(number, 1043);
    EXPECT_EQ(vs_pcl_module_info(conv.c, VW_INFO_MAGIC, id, sizeof id), VS_PCL_INVALID_ARGUMENT);
    // Every code the module knows, the last among them, in a buffer of its
    // width; none outside.
    static const uint8_t kWidths[VW_INFO_LAST] = VW_INFO_WIDTHS;
    for (uint16_t code = VW_INFO_FIRST; code <= VW_INFO_LAST; ++code) {
        unsigned char value[16];
        EXPECT_EQ(vs_pcl_module_info(conv.c, code, value, kWidths[code - 1]), VS_PCL_OK)
            << "code " << code;
    }
    unsigned char value[16];
    EXPECT_EQ(vs_pcl_module_info(conv.c, 0, value, sizeof value), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_module_info(conv.c, VW_INFO_LAST + 1, value, sizeof value),
              VS_PCL_INVALID_ARGUMENT);
    EXPECT_STREQ(vs_pcl_module_format_name(conv.c), "PC File 5.0 - Letter");
    const VwFormatId *record = vs_pcl_module_format_id(conv.c);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, 1043);
    EXPECT_EQ(record->type, 120);
}

// A letter in memory behind the caller's own file operations, counting the
// module's reads and the bytes they gave: the count tells the buffer size
// the module read with, the bytes how far it read.  A read whose bytes
// would include offset `failAt` fails, as a bad sector would.
struct CountingFile {
    VwHostFile ops{};
    const std::string *bytes;
    uint32_t position = 0;
    int reads = 0;
    uint64_t bytesRead = 0;
    uint64_t failAt = UINT64_MAX;

    explicit CountingFile(const std::string *b) : bytes(b) {
        ops.read = [](VwHostFile *f, void *buffer, uint32_t size, uint32_t *count) {
            auto *self = reinterpret_cast<CountingFile *>(f);
            const uint32_t left = self->position < self->bytes->size()
                                      ? static_cast<uint32_t>(self->bytes->size()) - self->position
                                      : 0;
            const uint32_t n = size < left ? size : left;
            if (self->failAt >= self->position && self->failAt - self->position < size) return 1;
            *count = n;
            std::memcpy(buffer, self->bytes->data() + self->position, n);
            self->position += n;
            self->bytesRead += n;
            ++self->reads;
            return 0;
        };
        ops.seek = [](VwHostFile *f, int32_t origin, uint32_t offset) {
            auto *self = reinterpret_cast<CountingFile *>(f);
            const int64_t base =
                origin == VW_SEEK_END ? static_cast<int64_t>(self->bytes->size()) : 0;
            self->position = static_cast<uint32_t>(base + static_cast<int32_t>(offset));
            return 0;
        };
        ops.tell = [](VwHostFile *f, uint32_t *at) {
            *at = reinterpret_cast<CountingFile *>(f)->position;
            return 0;
        };
        ops.query = [](VwHostFile *, int32_t, uintptr_t) { return 1; };  // 32-bit pair only
    }
};

int ReadsWith(vs_pcl_converter *c, const std::string &letter) {
    CountingFile file(&letter);
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_HOST_FILE;
    source.file = &file.ops;
    std::string text;
    const auto count = [](void *context, const char *, size_t size) {
        *static_cast<size_t *>(context) += size;
        return 0;
    };
    size_t written = 0;
    if (vs_pcl_convert(c, &source, count, &written) != VS_PCL_OK || written == 0) return -1;
    return file.reads;
}

TEST(HostLibrary, ConvertersOnTwoThreadsKeepTheirBufferSizes) {
    std::string letter = ";1,x\n";
    while (letter.size() < 8 * 1024) letter += "A line of the letter, long enough to count.\n";
    const uint32_t kKib[2] = {1, 4};
    Converter conv[2];
    int expected[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(vs_pcl_set_buffer_kib(conv[i].c, kKib[i]), VS_PCL_OK);
        expected[i] = ReadsWith(conv[i].c, letter);
    }
    ASSERT_GT(expected[0], 2 * expected[1]) << "the buffer size does not show in the reads";
    int wrong[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20000; ++round)
                if (ReadsWith(conv[i].c, letter) != expected[i]) ++wrong[i];
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

// An empty VS_PCL_MODULE is no module path: the one beside the library is
// loaded, as when the variable is unset.
TEST(HostLibrary, EmptyModuleVariableCountsAsUnset) {
    for (const char *value : {static_cast<const char *>(nullptr), ""}) {
        SCOPED_TRACE(value == nullptr ? "unset" : "empty");
        const ScopedEnv module("VS_PCL_MODULE", value);
        vs_pcl_converter *c = nullptr;
        EXPECT_EQ(vs_pcl_open(nullptr, &c), VS_PCL_OK) << vs_pcl_message(c);
        EXPECT_STRNE(vs_pcl_module_path(c), "");
        vs_pcl_close(c);
    }
}

// --- Sources -------------------------------------------------------------------

// Each of the calls that read a source, its text (if any) collected.
const struct {
    const char *name;
    std::function<int(vs_pcl_converter *, const vs_pcl_source &, std::string *)> call;
} kReadingCalls[] = {
    {"convert", [](vs_pcl_converter *c, const vs_pcl_source &s,
                   std::string *text) { return vs_pcl_convert(c, &s, Append, text); }},
    {"convert_to_buffer",
     [](vs_pcl_converter *c, const vs_pcl_source &s, std::string *text) {
         int result;
         *text = ToBuffer(c, s, &result);
         return result;
     }},
    {"convert_to_fd",
     [](vs_pcl_converter *c, const vs_pcl_source &s, std::string *text) {
         const TempFile out("");
         const int result = vs_pcl_convert_to_fd(c, &s, out.fd());
         *text = ReadFile("/proc/self/fd/" + std::to_string(out.fd()));
         return result;
     }},
    {"trace", [](vs_pcl_converter *c, const vs_pcl_source &s,
                 std::string *text) { return vs_pcl_trace(c, &s, Append, text); }},
    {"detect", [](vs_pcl_converter *c, const vs_pcl_source &s,
                  std::string *) { return vs_pcl_detect(c, &s); }},
};

// A folder is no document: refused as it is opened, before any read (whose
// EISDIR would be a read error), from a path and from a descriptor alike.
// Its folder lies on the build's file system, where a seek to a folder's
// end answers a size no read can reach.
TEST(HostLibrarySources, FolderIsRefusedAtOnce) {
    const ScratchDir folder;
    const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Converter conv;
    for (const vs_pcl_source &source : {Path(folder.path().c_str()), Descriptor(fd)}) {
        for (const auto &call : kReadingCalls) {
            SCOPED_TRACE(std::string(call.name) +
                         (source.kind == VS_PCL_SOURCE_FD ? " fd" : " path"));
            std::string text;
            EXPECT_EQ(call.call(conv.c, source, &text), VS_PCL_IO_ERROR);
            EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_OPEN);
            EXPECT_EQ(vs_pcl_errno(conv.c), EISDIR);
            EXPECT_STRNE(vs_pcl_message(conv.c), "");
            EXPECT_EQ(text, "");
        }
    }
    ::close(fd);
}

// A pipe's writer that takes its time: the letter in parts with pauses, so
// that a reader that does not wait finds the pipe empty before its end.
void WriteSlowly(int fd, const std::string &bytes, size_t parts) {
    const size_t part = bytes.size() / parts + 1;
    for (size_t at = 0; at < bytes.size(); at += part) {
        const size_t n = std::min(part, bytes.size() - at);
        ASSERT_EQ(::write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A stream is spooled to its end before recognition, also when its
// descriptor does not wait for bytes (O_NONBLOCK): an empty pipe is not
// its end.
TEST(HostLibrarySources, NonBlockingPipeIsReadInFull) {
    const std::string letter = ReadFile(kLetter);
    Converter conv;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK), 0);
    std::thread writer([&] {
        WriteSlowly(pipeFds[1], letter, 5);
        ::close(pipeFds[1]);
    });
    std::string text;
    const vs_pcl_source source = Descriptor(pipeFds[0]);
    EXPECT_EQ(vs_pcl_convert(conv.c, &source, Append, &text), VS_PCL_OK) << vs_pcl_message(conv.c);
    writer.join();
    ::close(pipeFds[0]);
    EXPECT_EQ(text, kLetterText);
}

// A stream read through a path (a FIFO) or a descriptor (a pipe) is spooled
// to a temporary file; once the call returns, neither the path's descriptor
// nor the spool's is left open.
TEST(HostLibrarySources, StreamLeavesNoDescriptorOpen) {
    const std::string letter = ReadFile(kLetter);
    const ScratchDir folder;
    const std::string fifo = folder / "letter.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Converter conv;
    for (const bool byPath : {true, false}) {
        for (const auto &call : kReadingCalls) {
            SCOPED_TRACE(std::string(call.name) + (byPath ? " FIFO by path" : " pipe"));
            const std::vector<std::string> before = OpenDescriptors();
            int pipeFds[2] = {-1, -1};
            if (!byPath) {
                ASSERT_EQ(::pipe(pipeFds), 0);
            }
            std::thread writer([&] {
                const int fd = byPath ? ::open(fifo.c_str(), O_WRONLY) : pipeFds[1];
                EXPECT_EQ(::write(fd, letter.data(), letter.size()),
                          static_cast<ssize_t>(letter.size()));
                ::close(fd);
            });
            const vs_pcl_source source = byPath ? Path(fifo.c_str()) : Descriptor(pipeFds[0]);
            std::string text;
            EXPECT_EQ(call.call(conv.c, source, &text), VS_PCL_OK) << vs_pcl_message(conv.c);
            writer.join();
            if (!byPath) ::close(pipeFds[0]);
            EXPECT_EQ(OpenDescriptors(), before);
        }
    }
}

// The folder the stream's spool is made in: $TMPDIR, or /tmp when it is
// unset or empty; seen from within the write callback, where the spool is
// open, and in the file vs_pcl_temporary_file gives.
std::string SpoolFolderSeen(vs_pcl_converter *c) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    // The letter fits the pipe: written and closed before, so that no
    // descriptor but the spool's appears during the call.
    const std::string letter = ReadFile(kLetter);
    EXPECT_EQ(::write(pipeFds[1], letter.data(), letter.size()),
              static_cast<ssize_t>(letter.size()));
    ::close(pipeFds[1]);
    struct Seen {
        std::string folder;
        std::vector<std::string> before;
    } seen{"none", OpenDescriptors()};
    const auto look = [](void *context, const char *, size_t) {
        auto *s = static_cast<Seen *>(context);
        for (const std::string &fd : OpenDescriptors())
            if (!std::binary_search(s->before.begin(), s->before.end(), fd)) {
                const std::string link = LinkOf(std::stoi(fd));
                if (link.find(" (deleted)") != std::string::npos)
                    s->folder = link.substr(0, link.rfind('/'));
            }
        return 0;
    };
    const vs_pcl_source source = Descriptor(pipeFds[0]);
    const int result = vs_pcl_convert(c, &source, look, &seen);
    ::close(pipeFds[0]);
    return result == VS_PCL_OK ? seen.folder : vs_pcl_message(c);
}

TEST(HostLibrarySources, SpoolFolderIsTmpdirOrTmp) {
    const ScratchDir folder;
    const std::string real = std::filesystem::canonical(folder.path()).string();
    const struct {
        const char *tmpdir;
        std::string folder;
    } kCases[] = {{folder.path().c_str(), real}, {"", "/tmp"}, {nullptr, "/tmp"}};
    Converter conv;
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.tmpdir == nullptr ? "unset" : row.tmpdir);
        const ScopedEnv tmpdir("TMPDIR", row.tmpdir);
        EXPECT_EQ(SpoolFolderSeen(conv.c), row.folder);
        int fd = -1;
        ASSERT_EQ(vs_pcl_temporary_file(conv.c, &fd), VS_PCL_OK) << vs_pcl_message(conv.c);
        const std::string link = LinkOf(fd);
        EXPECT_EQ(link.substr(0, link.rfind('/')), row.folder) << link;
        EXPECT_NE(link.find(" (deleted)"), std::string::npos) << link << " has a name";
        ::close(fd);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

// A stream cannot be spooled into a folder that is not there: the spool's
// own result, the message naming the folder and where it came from.
TEST(HostLibrarySources, MissingSpoolFolderIsASpoolError) {
    const std::string missing = VS_PCL_SCRATCH_BASE "/no such folder";
    const ScopedEnv tmpdir("TMPDIR", missing.c_str());
    Converter conv;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::write(pipeFds[1], ";1,\nx\n", 6), 6);
    ::close(pipeFds[1]);
    const vs_pcl_source source = Descriptor(pipeFds[0]);
    std::string text;
    const std::function<int()> calls[] = {
        [&] { return vs_pcl_convert(conv.c, &source, Append, &text); },
        [&] {
            int fd = -1;
            const int result = vs_pcl_temporary_file(conv.c, &fd);
            if (fd >= 0) ::close(fd);
            return result;
        },
    };
    for (const auto &call : calls) {
        EXPECT_EQ(call(), VS_PCL_IO_ERROR);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_SPOOL);
        EXPECT_EQ(vs_pcl_errno(conv.c), ENOENT);
        const std::string message = vs_pcl_message(conv.c);
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        EXPECT_NE(message.find("TMPDIR"), std::string::npos) << message;
    }
    ::close(pipeFds[0]);
    EXPECT_EQ(text, "");
}

// Recognition reads the header line, not the body: through the caller's
// own file operations, no more of a large letter than the header check's
// bytes and one read buffer of the module.
TEST(HostLibrarySources, DetectReadsTheHeaderOnly) {
    std::string letter = ";1,x\n";
    while (letter.size() < (4u << 20))
        letter += "A line of the body, which detection leaves unread.\n";
    CountingFile file(&letter);
    const vs_pcl_source source = HostFile(&file.ops);
    Converter conv;
    EXPECT_EQ(vs_pcl_detect(conv.c, &source), VS_PCL_OK) << vs_pcl_message(conv.c);
    EXPECT_LE(file.bytesRead, 2u * VS_PCL_RECOGNITION_BYTES);
    EXPECT_EQ(vs_pcl_body_offset(conv.c), 5u);
}

// A read of the caller's file that fails is a read error wherever it
// strikes, never a shorter letter or no letter: in the header, which the
// strict check reads first and the module reads in either setting, and in
// the body.
TEST(HostLibrarySources, FailedReadOfAHostFileIsAReadError) {
    std::string letter = ";1,x\n";
    while (letter.size() < 300000) letter += "A line of the letter before and after the fault.\n";
    const struct {
        const char *name;
        uint64_t failAt;
        int strict;
        bool detect;
    } kCases[] = {
        {"header, strict, detect", 0, 1, true},
        {"header, strict, convert", 0, 1, false},
        // Known faults from here on (see the skip below).
        {"header, loose, detect", 0, 0, true},
        {"header, loose, convert", 0, 0, false},
        {"body, strict, convert", 200000, 1, false},
        {"body, loose, convert", 200000, 0, false},
    };
    Converter conv;
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        CountingFile file(&letter);
        file.failAt = row.failAt;
        const vs_pcl_source source = HostFile(&file.ops);
        ASSERT_EQ(vs_pcl_set_strict_header(conv.c, row.strict), VS_PCL_OK);
        std::string text;
        EXPECT_EQ(row.detect ? vs_pcl_detect(conv.c, &source)
                             : vs_pcl_convert(conv.c, &source, Append, &text),
                  VS_PCL_IO_ERROR)
            << vs_pcl_message(conv.c);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_READ) << vs_pcl_message(conv.c);
        EXPECT_EQ(vs_pcl_errno(conv.c), EIO);
    }
}

// --- One letter in pieces -------------------------------------------------------

// Letters past the size the library cuts from, built of fragments that put
// dots, carriage returns and high bytes around the line feeds where cuts
// may fall, lines longer than a piece, or no line feed a cut may take.
std::string LargeLetter(const std::string &header, const std::vector<std::string> &fragments) {
    constexpr size_t kSize = 5u << 20;
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
    std::string letter = header;
    letter.reserve(kSize + 4096);
    while (letter.size() < kSize) letter += fragments[pick(random)];
    return letter;
}

const std::string kLongLine = std::string(700u << 10, 'w') + "\n";

const struct {
    const char *name;
    std::string letter;
} kLargeLetters[] = {
    {"dots by the line feeds",
     LargeLetter(";1,x\n", {"Plain words.\n", ".\n", "x.\n", ".x\n", "..\n", ".\n.\n", ".PA\n",
                            "\n", "a\xb0\xdb\xe9 b\n", "   spaced   \n", ".\r\n", "\x1a"})},
    {"long lines", LargeLetter(";1,x\n", {kLongLine, "short\n", std::string(5000, 'z') + ".\n"})},
    {"crlf",
     LargeLetter(";12,x\r\n", {"A line ended the old way.\r\n", "\r\n", ".\r\n", "x\r\r\n"})},
    // Up to three bytes of text a byte: more than the room reserved at first.
    {"high bytes",
     LargeLetter(";1,x\n", {"\xb0\xb1\xb2\xdb\xdc\xdd\xde\xdf\n", "\xc4\xcd\xba.\n"})},
    {"no usable cut", LargeLetter(";1,x\n", {"ends in a dot.\n", "two back.x\n", "q"})},
};

std::string PiecesText(vs_pcl_converter *c, unsigned jobs, const vs_pcl_source &source,
                       int *result) {
    EXPECT_EQ(vs_pcl_set_jobs(c, jobs), VS_PCL_OK);
    return ToBuffer(c, source, result);
}

TEST(HostLibraryJobs, PiecesGiveTheTextOfOneConversion) {
    Converter conv;
    for (const auto &large : kLargeLetters) {
        const TempFile file(large.letter);
        const std::string path = "/proc/self/fd/" + std::to_string(file.fd());
        const vs_pcl_source source = Path(path.c_str());
        for (const char *encoding : {"cp437", "latin1", "raw"}) {
            SCOPED_TRACE(std::string(large.name) + ", " + encoding);
            ASSERT_EQ(vs_pcl_set_encoding(conv.c, encoding), VS_PCL_OK);
            int one, four;
            const std::string expected = PiecesText(conv.c, 1, source, &one);
            ASSERT_EQ(one, VS_PCL_OK) << vs_pcl_message(conv.c);
            ASSERT_GT(expected.size(), 1000u);
            const std::string text = PiecesText(conv.c, 4, source, &four);
            EXPECT_EQ(four, VS_PCL_OK) << vs_pcl_message(conv.c);
            EXPECT_EQ(text.size(), expected.size());
            EXPECT_TRUE(text == expected)
                << "the texts part at "
                << std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first -
                       text.begin();
        }
    }
}

// The write callback as the pieces must call it: one call at a time, each
// of 1 byte to 64 KiB; the text it gets in order is checked by its bytes.
struct OrderedCallback {
    std::string text;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    size_t smallest = SIZE_MAX;
    size_t largest = 0;

    static int Write(void *context, const char *data, size_t size) {
        auto *self = static_cast<OrderedCallback *>(context);
        if (self->inside.fetch_add(1) != 0) self->overlapped = true;
        self->text.append(data, size);
        self->smallest = std::min(self->smallest, size);
        self->largest = std::max(self->largest, size);
        std::this_thread::yield();  // a window for another call to overlap
        self->inside.fetch_sub(1);
        return 0;
    }
};

// The text through each of the other destinations.
std::string TextThrough(const char *destination, vs_pcl_converter *c, const vs_pcl_source &source,
                        int *result) {
    if (std::strcmp(destination, "callback") == 0) {
        OrderedCallback callback;
        *result = vs_pcl_convert(c, &source, OrderedCallback::Write, &callback);
        EXPECT_FALSE(callback.overlapped.load()) << "two calls of the callback at once";
        EXPECT_GE(callback.smallest, 1u);
        return callback.text;
    }
    if (std::strcmp(destination, "fd") == 0) {
        const TempFile out("");
        *result = vs_pcl_convert_to_fd(c, &source, out.fd());
        return ReadFile("/proc/self/fd/" + std::to_string(out.fd()));
    }
    const ScratchDir folder;
    const std::string path = folder / "letter.txt";
    *result = vs_pcl_convert_to_path(c, &source, path.c_str());
    return ReadFile(path);
}

// Every destination gets from the pieces, on a count of threads chosen or
// one per CPU, the text of one conversion.
TEST(HostLibraryJobs, EveryDestinationGetsTheTextOfOneConversion) {
    Converter conv;
    for (const auto &large : kLargeLetters) {
        const TempFile file(large.letter);
        const vs_pcl_source source = Descriptor(file.fd());
        int one;
        const std::string expected = PiecesText(conv.c, 1, source, &one);
        ASSERT_EQ(one, VS_PCL_OK) << vs_pcl_message(conv.c);
        for (const char *destination : {"callback", "fd", "path"})
            for (const unsigned jobs : {0u, 3u}) {
                SCOPED_TRACE(std::string(large.name) + ", " + destination + ", jobs " +
                             std::to_string(jobs));
                ASSERT_EQ(vs_pcl_set_jobs(conv.c, jobs), VS_PCL_OK);
                int result;
                const std::string text = TextThrough(destination, conv.c, source, &result);
                EXPECT_EQ(result, VS_PCL_OK) << vs_pcl_message(conv.c);
                EXPECT_EQ(text.size(), expected.size());
                EXPECT_TRUE(text == expected)
                    << "the texts part at "
                    << std::mismatch(text.begin(), text.end(), expected.begin(), expected.end())
                               .first -
                           text.begin();
            }
    }
}

// The callback gets the text in chunks of at most 64 KiB, also the text a
// piece held until its turn.
TEST(HostLibraryJobs, CallbackChunksAreAtMost64KiB) {
    const TempFile file(kLargeLetters[0].letter);
    const vs_pcl_source source = Descriptor(file.fd());
    Converter conv;
    ASSERT_EQ(vs_pcl_set_jobs(conv.c, 3), VS_PCL_OK);
    OrderedCallback callback;
    ASSERT_EQ(vs_pcl_convert(conv.c, &source, OrderedCallback::Write, &callback), VS_PCL_OK);
    EXPECT_LE(callback.largest, 64u << 10);
}

int ThreadsOfThisProcess() {
    int threads = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.') ++threads;
        closedir(dir);
    }
    return threads;
}

// More than 64 jobs count as 64.  Each line of this letter is a piece
// whose text (three bytes a byte) is more than a piece may hold before its
// turn, so every thread that takes one waits until the first piece's
// callback returns; that callback counts the process's threads meanwhile,
// until the 63 beside the calling one and the writer are there (and a
// moment more for any further one), or a while has passed.
TEST(HostLibraryJobs, JobsAboveSixtyFourCountAsSixtyFour) {
    std::string letter = ";1,x\n";
    for (int line = 0; line < 80; ++line) letter += std::string(280u << 10, '\xdb') + "\n";
    const TempFile file(letter);
    const vs_pcl_source source = Descriptor(file.fd());
    Converter conv;
    ASSERT_EQ(vs_pcl_set_jobs(conv.c, 1000), VS_PCL_OK);
    // A thread started and ended first, so that any helper thread of a
    // sanitizer's runtime is there before the count.
    std::thread([] {}).join();
    struct Count {
        int before = ThreadsOfThisProcess();
        int most = 0;
        bool counted = false;
    } count;
    ASSERT_GT(count.before, 0);
    const auto write = [](void *context, const char *, size_t) {
        auto *c = static_cast<Count *>(context);
        if (c->counted) return 0;
        c->counted = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const int all = c->before + 64;  // the most there may be
        while (std::chrono::steady_clock::now() < until) {
            c->most = std::max(c->most, ThreadsOfThisProcess());
            if (c->most > all) break;
            if (c->most == all) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                c->most = std::max(c->most, ThreadsOfThisProcess());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    };
    ASSERT_EQ(vs_pcl_convert(conv.c, &source, write, &count), VS_PCL_OK);
    EXPECT_GT(count.most, count.before) << "no thread was started";
    EXPECT_LE(count.most, count.before + 64);
}

// The peak resident memory of a child process beyond what it held when
// it began measuring: VmHWM, reset through clear_refs.
long PeakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Why the process's peak memory is not the program's alone, or null.
const char *PeakNotOurs() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "a sanitizer's shadow memory counts in the peak";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
    return "a sanitizer's shadow memory counts in the peak";
#endif
#endif
#ifdef VS_PCL_CROSS_TARGET
    return "the emulator's own memory counts in the peak (" VS_PCL_CROSS_TARGET ")";
#endif
    return nullptr;
}

// A letter with no place to cut (every line ends in "."), converted with
// one job per CPU into the buffer: one piece, written straight into the
// block, so the text is held once.  The bound is generous (half the
// text again, and 24 MiB for the module, the threads and the allocator),
// and holding it twice passes it.
TEST(HostLibraryJobs, OnePieceIsNotHeldTwice) {
    if (const char *why = PeakNotOurs()) GTEST_SKIP() << why;
    if (!ResetPeak()) GTEST_SKIP() << "the peak memory cannot be reset (/proc/self/clear_refs)";
    constexpr size_t kLetterBytes = 64u << 20;
    const ScratchDir folder;
    const std::string path = folder / "dots.pcl";
    {
        std::string block;
        while (block.size() < (1u << 20)) block += "Every line of this letter ends in a dot.\n";
        std::ofstream out(path, std::ios::binary);
        out << ";1,x\n";
        for (size_t written = 0; written < kLetterBytes; written += block.size()) out << block;
        ASSERT_TRUE(out.good());
    }
    const ChildEnd end = InChild([&] {
        vs_pcl_converter *c = nullptr;
        if (vs_pcl_open(VS_PCL_MODULE_PATH, &c) != VS_PCL_OK) return 10;
        vs_pcl_set_jobs(c, 0);
        const vs_pcl_source source = Path(path.c_str());
        if (!ResetPeak()) return 11;
        const long base = ResidentKib();
        char *text = nullptr;
        size_t size = 0;
        if (vs_pcl_convert_to_buffer(c, &source, &text, &size) != VS_PCL_OK) return 1;
        const long peak = PeakKib() - base;
        if (size < kLetterBytes) return 2;
        const long bound = static_cast<long>(size / 1024 * 3 / 2) + 24 * 1024;
        std::fprintf(stderr, "peak %ld KiB above the start for %zu KiB of text (bound %ld)\n", peak,
                     size / 1024, bound);
        vs_pcl_free(text);
        vs_pcl_close(c);
        return peak <= bound ? 0 : 3;
    });
    EXPECT_EQ(end.status, 0) << end << " (1: result, 2: text short, 3: peak above the bound)";
}

// The header check comes before any cut: its answers are those of one
// thread, and a loose header the caller accepts converts in pieces.
TEST(HostLibraryJobs, HeaderAnswersAsOnOneThread) {
    const std::string body = LargeLetter("", {"Some words.\n", ".x\n"});
    const struct {
        std::string bytes;
        int strict;
    } kCases[] = {{"no header here\n" + body, 1}, {"x;a,b\n" + body, 1}, {"x;a,b\n" + body, 0}};
    Converter conv;
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.bytes.substr(0, 8) + (row.strict ? " strict" : " loose"));
        ASSERT_EQ(vs_pcl_set_strict_header(conv.c, row.strict), VS_PCL_OK);
        const TempFile file(row.bytes);
        vs_pcl_source source{};
        source.kind = VS_PCL_SOURCE_FD;
        source.fd = file.fd();
        int one, four;
        const std::string expected = PiecesText(conv.c, 1, source, &one);
        const std::string message = vs_pcl_message(conv.c);
        const uint64_t bodyOffset = vs_pcl_body_offset(conv.c);
        EXPECT_EQ(PiecesText(conv.c, 0, source, &four), expected);
        EXPECT_EQ(four, one);
        EXPECT_EQ(vs_pcl_message(conv.c), message);
        EXPECT_EQ(vs_pcl_body_offset(conv.c), bodyOffset);
    }
}

// A descriptor is read from its offset on, and left there.
TEST(HostLibraryJobs, DescriptorFromItsOffset) {
    const std::string &letter = kLargeLetters[0].letter;
    const std::string junk = "not of the letter;1,\n..\n";
    const TempFile file(junk + letter);
    ASSERT_EQ(::lseek(file.fd(), static_cast<off_t>(junk.size()), SEEK_SET),
              static_cast<off_t>(junk.size()));
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_FD;
    source.fd = file.fd();
    Converter conv;
    int one, four;
    const std::string expected = ToBuffer(conv.c, Memory(letter), &one);
    ASSERT_EQ(one, VS_PCL_OK);
    EXPECT_TRUE(PiecesText(conv.c, 4, source, &four) == expected);
    EXPECT_EQ(four, VS_PCL_OK) << vs_pcl_message(conv.c);
    EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(junk.size()));
}

// A read that fails inside the letter (the fault preload's bad sector, which
// the host_library_read_error test sets) fails a conversion in pieces as it
// fails one conversion: the read's errno, no text.
TEST(HostLibraryJobs, ReadErrorAsOnOneThread) {
    const char *at = std::getenv("VS_PCL_FAULT_PREAD_EIO_AT");
    const char *log = std::getenv("VS_PCL_FAULT_LOG");
    if (at == nullptr || log == nullptr) GTEST_SKIP() << "run by host_library_read_error";
    std::remove(log);
    const std::string letter = LargeLetter(";1,x\n", {"A line before the bad sector.\n"});
    ASSERT_GT(letter.size(), std::stoul(at) + 4096);
    const TempFile file(letter);
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_FD;
    source.fd = file.fd();
    Converter conv;
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        int result;
        EXPECT_EQ(PiecesText(conv.c, jobs, source, &result).size(), 0u);
        EXPECT_EQ(result, VS_PCL_IO_ERROR);
        EXPECT_EQ(vs_pcl_errno(conv.c), EIO);
        EXPECT_STREQ(vs_pcl_message(conv.c), "cannot read the source: Input/output error");
    }
    EXPECT_NE(ReadFile(log).find("pread_eio"), std::string::npos) << "no read failed";
}

// --- Results and messages --------------------------------------------------------

// Every outcome's extended result, primary result and errno, each followed
// by a success, which clears all three and the message.
TEST(HostLibraryResults, ExtendedResultOfEachOutcome) {
    const std::string notLetter = "no header here\n";
    const std::string looseHeader = "x;a,b\nHello\n";
    const std::string letter = ReadFile(kLetter);
    const int devFull = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(devFull, 0);
    const struct {
        const char *name;
        std::function<int(vs_pcl_converter *)> call;
        int extended;
        int error;
    } kCases[] = {
        {"not a letter",
         [&](vs_pcl_converter *c) {
             const vs_pcl_source s = Memory(notLetter);
             return vs_pcl_detect(c, &s);
         },
         VS_PCL_NOT_LETTER, 0},
        {"loose header",
         [&](vs_pcl_converter *c) {
             const vs_pcl_source s = Memory(looseHeader);
             std::string text;
             return vs_pcl_convert(c, &s, Append, &text);
         },
         VS_PCL_NOT_LETTER_LOOSE_HEADER, 0},
        {"open",
         [](vs_pcl_converter *c) {
             const vs_pcl_source s = Path("/nonexistent/letter.pcl");
             std::string text;
             return vs_pcl_convert(c, &s, Append, &text);
         },
         VS_PCL_IO_ERROR_OPEN, ENOENT},
        {"read",
         [&](vs_pcl_converter *c) {
             CountingFile file(&letter);
             file.failAt = 0;
             const vs_pcl_source s = HostFile(&file.ops);
             return vs_pcl_detect(c, &s);
         },
         VS_PCL_IO_ERROR_READ, EIO},
        {"write callback's stop",
         [&](vs_pcl_converter *c) {
             const vs_pcl_source s = Memory(letter);
             return vs_pcl_convert(
                 c, &s, [](void *, const char *, size_t) { return 1; }, nullptr);
         },
         VS_PCL_STOPPED, 0},
        {"descriptor write",
         [&](vs_pcl_converter *c) {
             const vs_pcl_source s = Memory(letter);
             return vs_pcl_convert_to_fd(c, &s, devFull);
         },
         VS_PCL_IO_ERROR_WRITE, ENOSPC},
        {"same file",
         [](vs_pcl_converter *c) {
             const vs_pcl_source s = Path(kLetter.c_str());
             return vs_pcl_convert_to_path(c, &s, kLetter.c_str());
         },
         VS_PCL_INVALID_ARGUMENT_SAME_FILE, 0},
        {"output folder missing",
         [](vs_pcl_converter *c) {
             const vs_pcl_source s = Path(kLetter.c_str());
             return vs_pcl_convert_to_path(c, &s, "/nonexistent/letter.txt");
         },
         VS_PCL_IO_ERROR_OUTPUT, ENOENT},
    };
    Converter conv;
    const std::string small = ";1,\nok\n";
    const vs_pcl_source good = Memory(small);
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(conv.c), VS_PCL_PRIMARY(row.extended));
        EXPECT_EQ(vs_pcl_extended_result(conv.c), row.extended) << vs_pcl_message(conv.c);
        EXPECT_EQ(vs_pcl_errno(conv.c), row.error);
        EXPECT_STRNE(vs_pcl_message(conv.c), "");
        std::string text;
        EXPECT_EQ(vs_pcl_convert(conv.c, &good, Append, &text), VS_PCL_OK);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_OK);
        EXPECT_EQ(vs_pcl_errno(conv.c), 0);
        EXPECT_STREQ(vs_pcl_message(conv.c), "");
    }
    ::close(devFull);
}

// vs_pcl_interrupt from another thread stops the call converting: at once
// after the request, however many threads convert, and also while a stream
// that has nothing to give is being spooled.  The request is made while
// the write callback waits, so that the call is known to be under way.
TEST(HostLibraryResults, InterruptFromAnotherThreadStops) {
    const std::string &letter = kLargeLetters[0].letter;
    Converter conv;
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        ASSERT_EQ(vs_pcl_set_jobs(conv.c, jobs), VS_PCL_OK);
        const TempFile file(letter);
        const vs_pcl_source source = Descriptor(file.fd());
        struct Waiting {
            vs_pcl_converter *c;
            int calls = 0;
        } waiting{conv.c};
        const auto write = [](void *context, const char *, size_t) {
            auto *w = static_cast<Waiting *>(context);
            if (++w->calls == 2) std::thread([c = w->c] { vs_pcl_interrupt(c); }).join();
            return 0;
        };
        EXPECT_EQ(vs_pcl_convert(conv.c, &source, write, &waiting), VS_PCL_STOPPED);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_STOPPED_INTERRUPT);
        EXPECT_EQ(waiting.calls, 2) << "written on after the request";
    }
    // A stream that stays empty: the request is repeated until the call
    // returns, since it may come before the call begins.  In a child, which
    // is killed if the call never returns.
    const ChildEnd end = InChild([] {
        vs_pcl_converter *c = nullptr;
        if (vs_pcl_open(VS_PCL_MODULE_PATH, &c) != VS_PCL_OK) return 10;
        int pipeFds[2];
        if (::pipe2(pipeFds, O_NONBLOCK) != 0) return 11;
        std::atomic<bool> returned{false};
        std::thread interrupter([&] {
            while (!returned.load()) {
                vs_pcl_interrupt(c);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const vs_pcl_source stream = Descriptor(pipeFds[0]);
        std::string text;
        const int result = vs_pcl_convert(c, &stream, Append, &text);
        returned = true;
        interrupter.join();
        if (result != VS_PCL_STOPPED) return 1;
        if (vs_pcl_extended_result(c) != VS_PCL_STOPPED_INTERRUPT) return 2;
        vs_pcl_close(c);
        return 0;
    });
    EXPECT_EQ(end.status, 0) << "a stream being spooled: " << end << " (1: result, 2: extended)";
}

// Arguments that are no source, no destination or no converter: refused
// with a message of the call's own (not the one the failure before left),
// no errno, and nothing written.
TEST(HostLibraryResults, InvalidArgumentsHaveTheirOwnMessage) {
    const std::string bytes = ReadFile(kLetter);
    vs_pcl_source noPath = Path(nullptr);
    vs_pcl_source noData = Memory(bytes);
    noData.data = nullptr;
    vs_pcl_source noFile = HostFile(nullptr);
    vs_pcl_source unknownKind = Memory(bytes);
    const int kUnknownKind = 7;  // as a caller from another language may pass
    std::memcpy(&unknownKind.kind, &kUnknownKind, sizeof kUnknownKind);
    const ScratchDir folder;
    const std::string output = folder / "out.txt";
    using Call = std::function<int(vs_pcl_converter *, const vs_pcl_source *)>;
    const struct {
        const char *name;
        Call call;
    } kCalls[] = {
        {"convert",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             std::string text;
             return vs_pcl_convert(c, s, Append, &text);
         }},
        {"convert_to_fd",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             const TempFile out("");
             return vs_pcl_convert_to_fd(c, s, out.fd());
         }},
        {"convert_to_buffer",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             char *text = nullptr;
             size_t size = 0;
             return vs_pcl_convert_to_buffer(c, s, &text, &size);
         }},
        {"convert_to_path",
         [&](vs_pcl_converter *c, const vs_pcl_source *s) {
             return vs_pcl_convert_to_path(c, s, output.c_str());
         }},
        {"output_open",
         [&](vs_pcl_converter *c, const vs_pcl_source *s) {
             vs_pcl_output *out = nullptr;
             const int result = vs_pcl_output_open(c, output.c_str(), s, 0, &out);
             vs_pcl_output_discard(out);
             return result;
         }},
        {"trace",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             std::string text;
             return vs_pcl_trace(c, s, Append, &text);
         }},
        {"detect", [](vs_pcl_converter *c, const vs_pcl_source *s) { return vs_pcl_detect(c, s); }},
    };
    const vs_pcl_source good = Memory(bytes);
    // Calls refused whatever their source.
    const struct {
        const char *name;
        Call call;
    } kRefused[] = {
        {"convert with no callback",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             return vs_pcl_convert(c, s, nullptr, nullptr);
         }},
        {"trace with no callback",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             return vs_pcl_trace(c, s, nullptr, nullptr);
         }},
        {"convert_to_buffer with no text",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             size_t size = 1;
             const int result = vs_pcl_convert_to_buffer(c, s, nullptr, &size);
             EXPECT_EQ(size, 0u);
             return result;
         }},
        {"convert_to_buffer with no size",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             char *text = reinterpret_cast<char *>(1);
             const int result = vs_pcl_convert_to_buffer(c, s, &text, nullptr);
             EXPECT_EQ(text, nullptr);
             return result;
         }},
        {"convert_to_path with no path",
         [](vs_pcl_converter *c, const vs_pcl_source *s) {
             return vs_pcl_convert_to_path(c, s, nullptr);
         }},
        {"output_open with no place for the output",
         [&](vs_pcl_converter *c, const vs_pcl_source *s) {
             return vs_pcl_output_open(c, output.c_str(), s, 0, nullptr);
         }},
        {"temporary_file with no place for the descriptor",
         [](vs_pcl_converter *c, const vs_pcl_source *) {
             return vs_pcl_temporary_file(c, nullptr);
         }},
        {"name hooks not in pairs",
         [](vs_pcl_converter *c, const vs_pcl_source *) {
             vs_pcl_name_hooks hooks{};
             hooks.enter = [](void *) { return 0; };
             return vs_pcl_set_name_hooks(c, &hooks);
         }},
        {"encoding unknown",
         [](vs_pcl_converter *c, const vs_pcl_source *) {
             return vs_pcl_set_encoding(c, "ebcdic");
         }},
        {"encoding null", [](vs_pcl_converter *c,
                             const vs_pcl_source *) { return vs_pcl_set_encoding(c, nullptr); }},
        {"buffer size 0",
         [](vs_pcl_converter *c, const vs_pcl_source *) { return vs_pcl_set_buffer_kib(c, 0); }},
    };
    struct Case {
        std::string name;
        Call call;
        const vs_pcl_source *source;
    };
    std::vector<Case> cases;
    for (const auto &call : kCalls) {
        // An output needs no source: null is none.
        if (std::strcmp(call.name, "output_open") != 0)
            cases.push_back({std::string(call.name) + ", no source", call.call, nullptr});
        for (const auto &[what, source] : {std::pair{"no path", &noPath},
                                           {"no data", &noData},
                                           {"no host file", &noFile},
                                           {"unknown kind", &unknownKind}})
            cases.push_back({std::string(call.name) + ", " + what, call.call, source});
    }
    for (const auto &call : kRefused) cases.push_back({call.name, call.call, &good});
    Converter conv;
    const vs_pcl_source missing = Path("/nonexistent/letter.pcl");
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A failure of another kind first, whose message must not stay.
        ASSERT_EQ(vs_pcl_detect(conv.c, &missing), VS_PCL_IO_ERROR);
        const std::string before = vs_pcl_message(conv.c);
        EXPECT_EQ(row.call(conv.c, row.source), VS_PCL_INVALID_ARGUMENT);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_INVALID_ARGUMENT);
        EXPECT_EQ(vs_pcl_errno(conv.c), 0);
        EXPECT_STRNE(vs_pcl_message(conv.c), "");
        EXPECT_NE(vs_pcl_message(conv.c), before);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
    // No converter at all.
    EXPECT_EQ(vs_pcl_detect(nullptr, &good), VS_PCL_INVALID_ARGUMENT);
    char *text = reinterpret_cast<char *>(1);
    size_t size = 1;
    EXPECT_EQ(vs_pcl_convert_to_buffer(nullptr, &good, &text, &size), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(vs_pcl_extended_result(nullptr), VS_PCL_INVALID_ARGUMENT);
    EXPECT_STRNE(vs_pcl_message(nullptr), "");
}

// The buffer's block holds a NUL past the text, and a call that fails
// leaves no block and no size, whatever the pointers held before.
TEST(HostLibraryResults, BufferIsNulTerminatedOrNull) {
    Converter conv;
    const std::string letter = ReadFile(kLetter);
    // A block of the size the text's first takes, freed dirty, so that a
    // missing NUL shows as the bytes left there.
    void *dirty = std::malloc(64 * 1024);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 'x', 64 * 1024);
    std::free(dirty);
    const vs_pcl_source source = Memory(letter);
    char *text = nullptr;
    size_t size = 0;
    ASSERT_EQ(vs_pcl_convert_to_buffer(conv.c, &source, &text, &size), VS_PCL_OK);
    ASSERT_EQ(std::string(text, size), kLetterText);
    EXPECT_EQ(text[size], '\0');
    vs_pcl_free(text);

    const std::string notLetter = "no header here\n";
    const vs_pcl_source failing[] = {Memory(notLetter), Path("/nonexistent/letter.pcl"),
                                     Path(nullptr)};
    for (const vs_pcl_source &bad : failing) {
        SCOPED_TRACE(bad.kind);
        text = reinterpret_cast<char *>(&size);
        size = 123;
        EXPECT_NE(vs_pcl_convert_to_buffer(conv.c, &bad, &text, &size), VS_PCL_OK);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

// --- Writes -----------------------------------------------------------------------

// A write callback that answers non-zero, a negative answer too, stops the
// document, and is not called again: on one thread and in pieces.
TEST(HostLibraryWrites, CallbackStopIsTheLastCall) {
    const TempFile file(kLargeLetters[0].letter);
    const vs_pcl_source source = Descriptor(file.fd());
    Converter conv;
    for (const unsigned jobs : {1u, 3u})
        for (const int answer : {1, -1})
            for (const int stopAt : {1, 3}) {
                SCOPED_TRACE(std::to_string(jobs) + " jobs, answer " + std::to_string(answer) +
                             " at call " + std::to_string(stopAt));
                ASSERT_EQ(vs_pcl_set_jobs(conv.c, jobs), VS_PCL_OK);
                struct Stop {
                    int answer, stopAt;
                    std::atomic<int> calls{0};
                } stop{answer, stopAt};
                const auto write = [](void *context, const char *, size_t) {
                    auto *s = static_cast<Stop *>(context);
                    return ++s->calls >= s->stopAt ? s->answer : 0;
                };
                EXPECT_EQ(vs_pcl_convert(conv.c, &source, write, &stop), VS_PCL_STOPPED);
                EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_STOPPED);
                EXPECT_EQ(stop.calls.load(), stopAt);
            }
}

// A write into a pipe or socket whose reader has gone answers EPIPE, and
// the caller sees no SIGPIPE: at its default action the process lives on,
// and a caller that blocks it finds none pending after.  In a child, which
// the signal may kill.
TEST(HostLibraryWrites, ClosedReaderIsEpipeWithoutSigpipe) {
    const struct {
        const char *name;
        bool socket;
        bool blocked;
        unsigned jobs;
    } kCases[] = {
        {"pipe", false, false, 1},
        {"socket", true, false, 1},
        {"pipe, blocked", false, true, 1},
        {"socket, blocked", true, true, 1},
        {"pipe, in pieces", false, false, 3},
    };
    const std::string &large = kLargeLetters[0].letter;
    const TempFile largeFile(large);
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        const ChildEnd end = InChild([&] {
            signal(SIGPIPE, SIG_DFL);
            sigset_t pipe, pending;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(row.blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipe, nullptr);
            int fds[2];
            if ((row.socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds)) != 0)
                return 10;
            ::close(fds[0]);
            vs_pcl_converter *c = nullptr;
            if (vs_pcl_open(VS_PCL_MODULE_PATH, &c) != VS_PCL_OK) return 11;
            vs_pcl_set_jobs(c, row.jobs);
            const vs_pcl_source source =
                row.jobs > 1 ? Descriptor(largeFile.fd()) : Path(kLetter.c_str());
            if (vs_pcl_convert_to_fd(c, &source, fds[1]) != VS_PCL_IO_ERROR) return 1;
            if (vs_pcl_extended_result(c) != VS_PCL_IO_ERROR_WRITE) return 2;
            if (vs_pcl_errno(c) != EPIPE) return 3;
            vs_pcl_close(c);
            if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE)) return 4;
            return 0;
        });
        EXPECT_EQ(end.status, 0) << end << " (1: result, 2: extended, 3: errno, 4: pending)";
    }
}

// --- Under the fault preload (host_library_faults) ---------------------------------

// A descriptor whose seek to its end lands past the bytes it holds: the
// library takes a regular file's size from fstat, so the verdict and the
// text are the file's own and the call ends.  (The module scans for the
// header line up to the size it is shown, asking the file again for each
// byte it misses: a size trusted from the seek would have it ask a
// thousand million times.)  In a child, killed if it does not end.
TEST(HostLibraryFaults, SeekToTheEndThatLiesIsNotTrusted) {
    VS_PCL_NEEDS_FAULT_PRELOAD();
    const std::string small = ReadFile(kLetter);
    const std::string noHeader = "no header line here, and no line feed after it";
    const std::string &large = kLargeLetters[0].letter;
    Converter conv;
    const struct {
        const char *name;
        const std::string &bytes;
        unsigned jobs;
    } kCases[] = {{"letter", small, 1},
                  {"large letter, in pieces", large, 3},
                  {"no header line", noHeader, 1}};
    for (const auto &row : kCases) {
        int expectedResult;
        const std::string expected = ToBuffer(conv.c, Memory(row.bytes), &expectedResult);
        const TempFile file(row.bytes);
        const std::string path = "/proc/self/fd/" + std::to_string(file.fd());
        for (const bool byPath : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (byPath ? ", path" : ", descriptor"));
            const ScopedEnv beyond("VS_PCL_FAULT_SEEK_END_BEYOND", "1073741824");
            ASSERT_EQ(::lseek(file.fd(), 0, SEEK_END),
                      static_cast<off_t>(row.bytes.size() + (1u << 30)))
                << "the seek does not lie";
            ASSERT_EQ(::lseek(file.fd(), 0, SEEK_SET), 0);
            const vs_pcl_source source = byPath ? Path(path.c_str()) : Descriptor(file.fd());
            const ChildEnd end = InChild([&] {
                vs_pcl_converter *c = nullptr;
                if (vs_pcl_open(VS_PCL_MODULE_PATH, &c) != VS_PCL_OK) return 10;
                vs_pcl_set_jobs(c, row.jobs);
                if (vs_pcl_detect(c, &source) != expectedResult) return 1;
                int result;
                const std::string text = ToBuffer(c, source, &result);
                if (result != expectedResult) return 2;
                vs_pcl_close(c);
                return text == expected ? 0 : 3;
            });
            EXPECT_EQ(end.status, 0) << end << " (1: detect, 2: convert, 3: text)";
        }
    }
}

// Where unnamed files are refused, a stream is spooled under a hidden name
// in TMPDIR, made through the name hooks and unlinked at once: the folder
// is empty while the text is written and after.  A TMPDIR that is missing
// fails as the spool, with no name left registered.
TEST(HostLibraryFaults, StreamSpooledUnderAHiddenName) {
    VS_PCL_NEEDS_FAULT_PRELOAD();
    ClearFaultLog();
    const ScopedEnv noTmpfile("VS_PCL_FAULT_NO_TMPFILE", "1");
    const ScratchDir tmp;
    const std::string missing = tmp / "missing";
    const std::string letter = ReadFile(kLetter);
    for (const std::string &folder : {tmp.path(), missing}) {
        SCOPED_TRACE(folder);
        const ScopedEnv tmpdir("TMPDIR", folder.c_str());
        Converter conv;
        NameRecorder names;
        ASSERT_EQ(vs_pcl_set_name_hooks(conv.c, &names.hooks), VS_PCL_OK);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        ASSERT_EQ(::write(pipeFds[1], letter.data(), letter.size()),
                  static_cast<ssize_t>(letter.size()));
        ::close(pipeFds[1]);
        struct Seen {
            const ScratchDir &tmp;
            std::string text;
            std::vector<std::string> names;
        } seen{tmp, "", {}};
        const auto write = [](void *context, const char *data, size_t size) {
            auto *s = static_cast<Seen *>(context);
            s->text.append(data, size);
            for (const std::string &name : s->tmp.Names()) s->names.push_back(name);
            return 0;
        };
        const vs_pcl_source source = Descriptor(pipeFds[0]);
        const int result = vs_pcl_convert(conv.c, &source, write, &seen);
        ::close(pipeFds[0]);
        if (folder == missing) {
            EXPECT_EQ(result, VS_PCL_IO_ERROR);
            EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_SPOOL);
            EXPECT_NE(std::string(vs_pcl_message(conv.c)).find(missing + " (TMPDIR)"),
                      std::string::npos)
                << vs_pcl_message(conv.c);
        } else {
            EXPECT_EQ(result, VS_PCL_OK) << vs_pcl_message(conv.c);
            EXPECT_EQ(seen.text, kLetterText);
            EXPECT_EQ(seen.names, std::vector<std::string>{}) << "the spool kept its name";
            ASSERT_EQ(names.made.size(), 1u);
            EXPECT_EQ(names.made[0].rfind(tmp.path() + "/.", 0), 0u) << names.made[0];
        }
        EXPECT_EQ(names.Left(), std::vector<std::string>{});
        EXPECT_EQ(names.astray, std::vector<std::string>{});
        EXPECT_EQ(names.depth, 0);
        EXPECT_EQ(tmp.Names(), std::vector<std::string>{});
    }
    EXPECT_TRUE(FaultStruck("no_tmpfile")) << "unnamed files were not refused";
}

// A letter in pieces whose later piece fails at its first read (a bad
// sector just inside it, past where the cut before it was looked for)
// fails the document, as one conversion fails there: never VS_PCL_OK with
// the text cut short.  The piece's start follows the cutting rule for
// pieces of 256 KiB: this letter's lines hold no dot, so each line feed is
// a cut.
TEST(HostLibraryFaults, LaterPieceWhoseFirstReadFails) {
    VS_PCL_NEEDS_FAULT_PRELOAD();
    ClearFaultLog();
    const std::string letter =
        LargeLetter(";1,x\n", {"A line of sixty-four bytes, the same as every other one here\n"});
    const size_t secondPiece = letter.find('\n', 5 + (256u << 10)) + 1;
    const std::string badSector = std::to_string(secondPiece + 8192);
    Converter conv;
    int one;
    const std::string whole = ToBuffer(conv.c, Memory(letter), &one);
    ASSERT_EQ(one, VS_PCL_OK);
    const TempFile file(letter);
    const vs_pcl_source source = Descriptor(file.fd());
    // The log is read once the fault is gone: it would strike its reads too.
    std::optional<ScopedEnv> fault(std::in_place, "VS_PCL_FAULT_PREAD_EIO_AT", badSector.c_str());
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        ASSERT_EQ(vs_pcl_set_jobs(conv.c, jobs), VS_PCL_OK);
        std::string text;
        EXPECT_EQ(vs_pcl_convert(conv.c, &source, Append, &text), VS_PCL_IO_ERROR);
        EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_READ) << vs_pcl_message(conv.c);
        EXPECT_EQ(vs_pcl_errno(conv.c), EIO);
        EXPECT_LT(text.size(), whole.size());
        // What was written stands; a line the failure cut short is ended
        // as the document's last would be.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(whole.compare(0, text.size() - 1, text, 0, text.size() - 1), 0)
            << "the text written is not the start of the letter's";
        int result;
        EXPECT_EQ(ToBuffer(conv.c, source, &result), "");
        EXPECT_EQ(result, VS_PCL_IO_ERROR);
    }
    fault.reset();
    EXPECT_TRUE(FaultStruck("pread_eio")) << "no read failed";
}

// A read that fails where the module scans for the header line (the start
// of a letter checked loosely, or of a later piece) is asked again a few
// times at most, not once for every byte of the document: on a disk, each
// failed read of a bad sector takes its own long while.
TEST(HostLibraryFaults, FailedReadIsNotAskedAgainForEveryByte) {
    VS_PCL_NEEDS_FAULT_PRELOAD();
    const std::string line = "A line of sixty-four bytes, the same as every other one here\n";
    const std::string large = LargeLetter(";1,x\n", {line});
    const size_t secondPiece = large.find('\n', 5 + (256u << 10)) + 1;
    const struct {
        const char *name;
        std::string letter;
        uint64_t badSector;
        int strict;
        unsigned jobs;
    } kCases[] = {{"loose header", large.substr(0, 300000), 10, 0, 1},
                  {"a later piece", large, secondPiece + 8192, 1, 3},
                  {"a small file, read whole", large.substr(0, 4096), 100, 1, 1}};
    Converter conv;
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        const TempFile file(row.letter);
        const vs_pcl_source source = Descriptor(file.fd());
        ASSERT_EQ(vs_pcl_set_strict_header(conv.c, row.strict), VS_PCL_OK);
        ASSERT_EQ(vs_pcl_set_jobs(conv.c, row.jobs), VS_PCL_OK);
        ClearFaultLog();
        {
            const std::string at = std::to_string(row.badSector);
            const ScopedEnv fault("VS_PCL_FAULT_PREAD_EIO_AT", at.c_str());
            int result;
            ToBuffer(conv.c, source, &result);
            EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_IO_ERROR_READ);
        }
        const std::string log = ReadFile(FaultLog());  // with no bad sector in it
        EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 16) << "failed reads";
    }
}

}  // namespace
