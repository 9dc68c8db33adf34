// libvs_pcl_host through its C API, as a program linking it would use it:
// every source into every destination, the header check, errors, stopping,
// two converters with two buffer sizes on two threads, and a large letter
// converted in pieces on several threads to the text of one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_file.h"
#include "vs_pcl/vs_pcl_host.h"

namespace {

// A path that cannot be opened gives an empty string and no error, so a missing golden shows only
// when a text is compared with it. Binary mode keeps carriage returns and high bytes as they are.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

const std::string kLetter = VS_PCL_SOURCE_DIR "/examples/letter.pcl";
// Read once, during static initialization and so before any test body runs.
const std::string kLetterText = ReadFile(VS_PCL_SOURCE_DIR "/tests/cli/golden/letter.txt");

// Ties one open converter to a scope. A constructor cannot hold a fatal assertion, so after a
// failed open the test goes on; the message can still be asked for, because a failed open hands
// back a converter too.
struct Converter {
    vs_pcl_converter *c = nullptr;
    Converter() { EXPECT_EQ(vs_pcl_open(VS_PCL_MODULE_PATH, &c), VS_PCL_OK) << vs_pcl_message(c); }
    ~Converter() { vs_pcl_close(c); }
};

// The context is the std::string to fill. Returning 0 asks for more; any other answer would stop
// the document, as CallbackStopsTheDocument relies on.
int Append(void *context, const char *data, size_t size) {
    static_cast<std::string *>(context)->append(data, size);
    return 0;
}

// The braces zero the fields that this kind of source does not use. Only the pointer is stored, so
// the path must outlive the source.
vs_pcl_source Path(const char *path) {
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_PATH;
    source.path = path;
    return source;
}

// The source borrows the string's bytes: the string must stay alive and unchanged until the
// conversion returns.
vs_pcl_source Memory(const std::string &bytes) {
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_MEMORY;
    source.data = bytes.data();
    source.size = bytes.size();
    return source;
}

// The text of `source` through the buffer destination, or the result code.
std::string ToBuffer(vs_pcl_converter *c, const vs_pcl_source &source, int *result) {
    // Starting from null lets a conversion that hands back no buffer read as an empty text.
    char *text = nullptr;
    size_t size = 0;
    *result = vs_pcl_convert_to_buffer(c, &source, &text, &size);
    // The length comes from size and not from a terminator, so zero bytes in the text survive. The
    // copy has to be made before the buffer is freed.
    std::string out = text != nullptr ? std::string(text, size) : "";
    vs_pcl_free(text);
    return out;
}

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
    // All three sources share one converter, so this also shows that one conversion leaves nothing
    // behind that changes the next.
    for (const vs_pcl_source &source : {path, descriptor, Memory(bytes)}) {
        int result;
        EXPECT_EQ(ToBuffer(conv.c, source, &result), kLetterText) << "source kind " << source.kind;
        EXPECT_EQ(result, VS_PCL_OK) << vs_pcl_message(conv.c);
    }
    // A descriptor source has to be read without moving the offset it shares with the caller, so
    // it is still 0 after the loop.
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
    // The 16 spare bytes let surplus output show: with a buffer of exactly the expected size, a
    // text with a tail too many would be cut to fit and pass. pread starts at 0 wherever the
    // writing left the offset.
    std::string viaFd(kLetterText.size() + 16, '\0');
    viaFd.resize(::pread(fileno(file), viaFd.data(), viaFd.size(), 0));
    std::fclose(file);
    EXPECT_EQ(viaFd, kLetterText);
}

TEST(HostLibrary, HeaderCheckAndReasons) {
    // The body offset is the place just past the header's line feed: ";12,x\n" is six bytes long,
    // so the body begins at 6. A refused letter reports 0. The second and third rows hold the same
    // bytes, so only the strict setting decides between them.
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
        {"no header here", 0, VS_PCL_NOT_LETTER, "not a PC File 5.0 letter", 0},
        {"", 1, VS_PCL_NOT_LETTER, "not a PC File 5.0 letter", 0},
    };
    Converter conv;
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.bytes);
        ASSERT_EQ(vs_pcl_set_strict_header(conv.c, row.strict), VS_PCL_OK);
        // This needs a name of its own: Memory keeps a pointer into it, and a temporary would be
        // gone before the calls below.
        const std::string bytes = row.bytes;
        const vs_pcl_source source = Memory(bytes);
        EXPECT_EQ(vs_pcl_detect(conv.c, &source), row.result);
        EXPECT_STREQ(vs_pcl_message(conv.c), row.message);
        EXPECT_EQ(vs_pcl_body_offset(conv.c), row.bodyOffset);
        std::string text;
        EXPECT_EQ(vs_pcl_convert(conv.c, &source, Append, &text), row.result);
        // A refusal must come before any text reaches the callback, and an accepted letter must
        // produce some.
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

    // Refused settings return a code and leave the converter usable. The buffer limit is itself
    // out of range, so the largest size accepted lies below it. The capital in "Latin1" is
    // accepted, while other tests write "latin1".
    EXPECT_EQ(vs_pcl_set_encoding(conv.c, "ebcdic"), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_set_buffer_kib(conv.c, 0), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_set_buffer_kib(conv.c, VW_OPTION_BUFFER_KIB_LIMIT), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_set_encoding(conv.c, "Latin1"), VS_PCL_OK);
    // The last successful call has cleared the message that the refusals before it left.
    EXPECT_STREQ(vs_pcl_message(conv.c), "");

    vs_pcl_converter *none = nullptr;
    EXPECT_EQ(vs_pcl_open("/nonexistent/libvs_pcl.so", &none), VS_PCL_MODULE_ERROR);
    // A failed open still yields a converter, the only place its message can be read from, and the
    // caller has to close it.
    ASSERT_NE(none, nullptr);
    EXPECT_NE(std::strstr(vs_pcl_message(none), "/nonexistent/libvs_pcl.so"), nullptr);
    // The source is missing as well, yet the answer is the module error: without a module the
    // converter does not get as far as reporting the path.
    EXPECT_EQ(vs_pcl_detect(none, &missing), VS_PCL_MODULE_ERROR);
    vs_pcl_close(none);
}

TEST(HostLibrary, CallbackStopsTheDocument) {
    Converter conv;
    const vs_pcl_source source = Path(VS_PCL_SOURCE_DIR "/examples/long.pcl");
    int calls = 0;
    // The increment comes first, so the first call already returns 1, which is not 0 and stops the
    // document. One more call after that would raise the count to 2 and fail the check below.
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
    EXPECT_EQ(trace, ReadFile(VS_PCL_SOURCE_DIR "/tests/cli/golden/letter.trace"));
    char id[2];
    ASSERT_EQ(vs_pcl_module_info(conv.c, VW_INFO_ID, id, sizeof id), VS_PCL_OK);
    uint16_t number;
    // Copied out bytewise because a char array need not be aligned for a uint16_t.
    std::memcpy(&number, id, sizeof number);
    EXPECT_EQ(number, 1043);
    EXPECT_EQ(vs_pcl_module_info(conv.c, VW_INFO_MAGIC, id, sizeof id), VS_PCL_INVALID_ARGUMENT);
    EXPECT_STREQ(vs_pcl_module_format_name(conv.c), "PC File 5.0 - Letter");
    const VwFormatId *record = vs_pcl_module_format_id(conv.c);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, 1043);
    EXPECT_EQ(record->type, 120);
}

// A letter in memory behind the caller's own file operations, counting the
// module's reads: the count tells the buffer size the module read with.
struct CountingFile {
    // This must stay the first member: the operations receive a pointer to it and cast that back
    // to the whole CountingFile, which holds only while both share one address.
    VwHostFile ops{};
    const std::string *bytes;
    uint32_t position = 0;
    int reads = 0;

    explicit CountingFile(const std::string *b) : bytes(b) {
        ops.read = [](VwHostFile *f, void *buffer, uint32_t size, uint32_t *count) {
            auto *self = reinterpret_cast<CountingFile *>(f);
            // At the end of the letter this is 0, so the read succeeds with a count of 0. Such
            // empty reads are counted too.
            const uint32_t left = static_cast<uint32_t>(self->bytes->size()) - self->position;
            *count = size < left ? size : left;
            std::memcpy(buffer, self->bytes->data() + self->position, *count);
            self->position += *count;
            ++self->reads;
            return 0;
        };
        ops.seek = [](VwHostFile *f, int32_t origin, uint32_t offset) {
            auto *self = reinterpret_cast<CountingFile *>(f);
            const int64_t base =
                origin == VW_SEEK_END ? static_cast<int64_t>(self->bytes->size()) : 0;
            // The offset is taken as signed, so that a seek from the end can go backwards:
            // 0xFFFFFFFF means -1 and lands on the last byte.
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

// Converts the letter through a new CountingFile, so the count starts at 0 each time. A failed
// conversion or an empty text gives -1, which no real count can equal.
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
    // The loop ends at 8234 bytes, six of header and 187 lines of 44. That takes at least nine
    // reads of 1 KiB but only three of 4 KiB, enough for the factor of two asserted below.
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
    // Each thread writes only its own element, and the main thread reads both after the joins, so
    // no lock is needed.
    int wrong[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            // Were the buffer size shared between converters, one thread would now and then read
            // with the other's size and its count would differ from the one measured alone. Many
            // rounds give the two conversions the chance to overlap.
            for (int round = 0; round < 20000; ++round)
                if (ReadsWith(conv[i].c, letter) != expected[i]) ++wrong[i];
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

// --- One letter in pieces -------------------------------------------------------

// Letters past the size the library cuts from, built of fragments that put
// dots, carriage returns and high bytes around the line feeds where cuts
// may fall, lines longer than a piece, or no line feed a cut may take.
std::string LargeLetter(const std::string &header, const std::vector<std::string> &fragments) {
    constexpr size_t kSize = 5u << 20;
    // The fixed seed builds the same letter from the same fragments on every run, so a failure can
    // be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
    std::string letter = header;
    // The last fragment may carry the letter past kSize; the extra room spares a reallocation when
    // that fragment is short.
    letter.reserve(kSize + 4096);
    while (letter.size() < kSize) letter += fragments[pick(random)];
    return letter;
}

// Has to stand above the table: objects in one source file are initialized in order, and the "long
// lines" row copies this string.
const std::string kLongLine = std::string(700u << 10, 'w') + "\n";

// Each letter is at least 5 MiB and is built before main, even when a filter leaves these tests
// out. In the last row every line feed has a dot one or two bytes before it, which is what makes
// it unfit for a cut.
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

// The number of jobs stays set on the converter, so each call sets it anew and one converter can
// serve both sides of a comparison.
std::string PiecesText(vs_pcl_converter *c, unsigned jobs, const vs_pcl_source &source,
                       int *result) {
    EXPECT_EQ(vs_pcl_set_jobs(c, jobs), VS_PCL_OK);
    return ToBuffer(c, source, result);
}

TEST(HostLibraryJobs, PiecesGiveTheTextOfOneConversion) {
    Converter conv;
    for (const auto &large : kLargeLetters) {
        const TempFile file(large.letter);
        // On Linux this name opens the temporary file afresh, with an offset of its own at 0, so a
        // path source can be tested without knowing the file's name. The TempFile must stay open
        // meanwhile.
        const std::string path = "/proc/self/fd/" + std::to_string(file.fd());
        const vs_pcl_source source = Path(path.c_str());
        for (const char *encoding : {"cp437", "latin1", "raw"}) {
            SCOPED_TRACE(std::string(large.name) + ", " + encoding);
            ASSERT_EQ(vs_pcl_set_encoding(conv.c, encoding), VS_PCL_OK);
            int one, four;
            const std::string expected = PiecesText(conv.c, 1, source, &one);
            ASSERT_EQ(one, VS_PCL_OK) << vs_pcl_message(conv.c);
            // Keeps two empty or stunted texts from passing as equal.
            ASSERT_GT(expected.size(), 1000u);
            const std::string text = PiecesText(conv.c, 4, source, &four);
            EXPECT_EQ(four, VS_PCL_OK) << vs_pcl_message(conv.c);
            EXPECT_EQ(text.size(), expected.size());
            // Compared as a plain truth value because EXPECT_EQ would print megabytes of text on
            // failure. The message gives the first differing byte instead, or the shorter length
            // when one text begins the other.
            EXPECT_TRUE(text == expected)
                << "the texts part at "
                << std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first -
                       text.begin();
        }
    }
}

// The header check comes before any cut: its answers are those of one
// thread, and a loose header the caller accepts converts in pieces.
TEST(HostLibraryJobs, HeaderAnswersAsOnOneThread) {
    const std::string body = LargeLetter("", {"Some words.\n", ".x\n"});
    // The three rows are no header at all, a loose header refused by the strict check, and the
    // same loose header accepted without it.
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
        // Copied, because the next conversion may change the converter's own message, and the
        // comparison below would then prove nothing.
        const std::string message = vs_pcl_message(conv.c);
        const uint64_t bodyOffset = vs_pcl_body_offset(conv.c);
        // Here the jobs are 0, not a count: whatever number of threads that leads to, the answers
        // must be those of one.
        EXPECT_EQ(PiecesText(conv.c, 0, source, &four), expected);
        EXPECT_EQ(four, one);
        EXPECT_EQ(vs_pcl_message(conv.c), message);
        EXPECT_EQ(vs_pcl_body_offset(conv.c), bodyOffset);
    }
}

// A descriptor is read from its offset on, and left there.
TEST(HostLibraryJobs, DescriptorFromItsOffset) {
    const std::string &letter = kLargeLetters[0].letter;
    // These 24 bytes end in something like a header and a line of dots, so a conversion that
    // started at the file's beginning, or measured its cuts from there, would give a different
    // text.
    const std::string junk = "not of the letter;1,\n..\n";
    const TempFile file(junk + letter);
    ASSERT_EQ(::lseek(file.fd(), static_cast<off_t>(junk.size()), SEEK_SET),
              static_cast<off_t>(junk.size()));
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_FD;
    source.fd = file.fd();
    Converter conv;
    int one, four;
    // The letter alone in memory sets the expected text, independent of any descriptor offset.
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
    // A log left by an earlier run could satisfy the last check although no read failed in this
    // one.
    std::remove(log);
    const std::string letter = LargeLetter(";1,x\n", {"A line before the bad sector.\n"});
    // The letter must reach well past the failing offset, or no read would touch it and both
    // conversions would succeed.
    ASSERT_GT(letter.size(), std::stoul(at) + 4096);
    const TempFile file(letter);
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_FD;
    source.fd = file.fd();
    Converter conv;
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        int result;
        // Text converted from before the bad place must not be handed out either: the buffer is
        // all or nothing.
        EXPECT_EQ(PiecesText(conv.c, jobs, source, &result).size(), 0u);
        EXPECT_EQ(result, VS_PCL_IO_ERROR);
        EXPECT_EQ(vs_pcl_errno(conv.c), EIO);
        EXPECT_STREQ(vs_pcl_message(conv.c), "cannot read the source: Input/output error");
    }
    // Shows that the errors above came from the injected read failure and not from some other
    // cause.
    EXPECT_NE(ReadFile(log).find("pread_eio"), std::string::npos) << "no read failed";
}

}  // namespace
