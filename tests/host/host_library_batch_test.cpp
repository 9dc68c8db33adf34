// libvs_pcl_host's batches through the C API: each source's answer the
// same as one conversion's and in order, whatever the kinds, settings and
// mix of failures; the window that bounds what waits; vs_pcl_interrupt
// seen in a wait and between calls; and a close at any point that stops
// what runs and frees what is held (the sanitizer builds check the frees).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_api.h"
#include "temp_file.h"
#include "vs_pcl/vs_pcl_host.h"

namespace {

using namespace vs_test;

const std::string kLetterPath = VS_PCL_SOURCE_DIR "/examples/letter.pcl";
// Objects of one source file are initialised in the order they stand in, so this must come after
// kLetterPath, whose value it reads.
const std::string kLetter = ReadFile(kLetterPath);

// A batch that is closed however the test ends.
struct Batch {
    // Stays null when the open fails; the destructor then closes null, a call that
    // InvalidArgumentsAddNothing makes too.
    vs_pcl_batch *b = nullptr;
    // ASSERT_EQ cannot be used in a constructor, since it returns from the function, so a failed
    // open is recorded and the test runs on. The tests declare a Batch after its Converter, so
    // that destruction in reverse order closes the batch first.
    explicit Batch(vs_pcl_converter *c) {
        EXPECT_EQ(vs_pcl_batch_open(c, &b), VS_PCL_OK) << vs_pcl_message(c);
    }
    ~Batch() { vs_pcl_batch_close(b); }
    // A copy would close the same batch a second time.
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
};

// What one source answered, as a batch hands it out or as one conversion
// and the calls after it tell it.
struct Answer {
    // The source's place counted over all adds to the batch, from 0; a second add goes on where
    // the first ended.
    uint64_t index;
    int result, extended, error;
    std::string message, text;
    // Comparing whole vectors of answers rests on this, so a result that is right but out of order
    // fails as well.
    bool operator==(const Answer &o) const {
        return index == o.index && result == o.result && extended == o.extended &&
               error == o.error && message == o.message && text == o.text;
    }
};

// Gives the size of the text instead of the text, so that a failed comparison of many letters can
// still be read.
std::ostream &operator<<(std::ostream &os, const Answer &a) {
    return os << "#" << a.index << " result " << a.result << " extended " << a.extended << " errno "
              << a.error << " '" << a.message << "' " << a.text.size() << " bytes";
}

// Builds the answer a batch is held against. The caller gives the index, since a single conversion
// has no number of its own.
Answer OneConversion(vs_pcl_converter *c, uint64_t index, const vs_pcl_source &source) {
    int result;
    std::string text = ToBuffer(c, source, &result);
    // The codes and the message are read from the converter, not from the conversion, so they have
    // to be taken before the next source is converted on it.
    return {index, result, vs_pcl_extended_result(c), vs_pcl_errno(c), vs_pcl_message(c), text};
}

// Every result of the batch, taken `capacity` at a time, until none waits.
std::vector<Answer> Drain(vs_pcl_converter *c, vs_pcl_batch *b, size_t capacity) {
    std::vector<Answer> answers;
    // The capacity must be at least 1: the library refuses 0 as an invalid argument, which would
    // end the loop with a failure.
    std::vector<vs_pcl_batch_result> got(capacity);
    for (;;) {
        // Any start value but 0 would do: a call that left the count alone must not look like the
        // empty answer that ends the loop.
        size_t count = 99;
        const int result =
            vs_pcl_batch_next(b, VS_PCL_BATCH_WAIT_FOREVER, got.data(), capacity, &count);
        EXPECT_EQ(result, VS_PCL_OK) << vs_pcl_message(c);
        // With an endless wait, a count of 0 means that no source is left to answer. An error has
        // to end the loop too, or a batch that stays stopped would be asked forever.
        if (result != VS_PCL_OK || count == 0) break;
        EXPECT_LE(count, capacity);
        for (size_t i = 0; i < count; ++i) {
            const vs_pcl_batch_result &r = got[i];
            if (r.result != VS_PCL_OK) {
                EXPECT_EQ(r.text, nullptr);
            }
            // A source that succeeded may still have no text, when it was written to an output
            // path, so the NUL after the last byte is looked for only where there is text.
            if (r.text != nullptr) {
                EXPECT_EQ(r.text[r.size], '\0');
            }
            // Copied at once, because the next call fills the same array again. Building the
            // string from pointer and size keeps any NUL inside the text, and a null text becomes
            // an empty string.
            answers.push_back({r.index, r.result, r.extended, r.error, r.message,
                               r.text != nullptr ? std::string(r.text, r.size) : ""});
        }
    }
    // Holds for a batch drained to its end; a source still counted here was never answered.
    EXPECT_EQ(vs_pcl_batch_waiting(b), 0u);
    return answers;
}

// Every answer of `count` sources (with their outputs and flags) added at
// once to a batch of a new converter with `jobs` threads.
std::vector<Answer> InOneBatch(unsigned jobs, const vs_pcl_source *sources,
                               const char *const *outputs, size_t count, unsigned flags = 0) {
    // Converter and batch live only for this call; the answers own copies of their strings, so
    // they outlast both. With null for outputs each text is handed out, as a null entry does for a
    // single source.
    Converter conv;
    EXPECT_EQ(vs_pcl_set_jobs(conv.c, jobs), VS_PCL_OK);
    Batch batch(conv.c);
    EXPECT_EQ(vs_pcl_batch_add(batch.b, sources, outputs, flags, count), VS_PCL_OK)
        << vs_pcl_message(conv.c);
    return Drain(conv.c, batch.b, 64);
}

// The samples and every other file beside them, what the CLI's goldens
// hold (none of them letters), and the failures a batch must keep apart:
// each by path, and the letters also as memory and by descriptor.
struct Mix {
    // The sources are made from pointers into these strings and those of bytes, so both lists are
    // complete before the first source is made and must not change afterwards.
    std::vector<std::string> paths;
    std::vector<std::string> bytes;
    // Keeps the file behind each descriptor source alive for as long as the Mix, since the sources
    // carry only the descriptor's number.
    std::vector<std::unique_ptr<TempFile>> files;
    std::vector<vs_pcl_source> sources;

    // Repeats the same run of sources `rounds` times, so that letters and failures alternate
    // through the whole batch and many are under way at once.
    explicit Mix(int rounds) {
        for (const char *folder : {"/examples", "/tests/fixtures/golden"})
            for (const auto &entry :
                 std::filesystem::directory_iterator(std::string(VS_PCL_SOURCE_DIR) + folder))
                paths.push_back(entry.path().string());
        paths.push_back("/nonexistent/letter.pcl");
        paths.push_back(VS_PCL_SOURCE_DIR "/examples");  // a folder: EISDIR
        // The length 6 is needed for the last one: its second byte is NUL, and a string made from
        // the bare literal would end after one byte.
        bytes = {kLetter, "x;a,b\nA loose header.\n", "", std::string("\x1a\0;1,\n", 6)};
        // Each round adds one source per path, one per entry of bytes and one descriptor: with 12
        // rounds and 4 entries, 12 for each path and 12 * (4 + 1) = 60 more.
        sources.reserve(static_cast<size_t>(rounds) * (paths.size() + bytes.size() + 1));
        for (int round = 0; round < rounds; ++round) {
            for (const std::string &path : paths) sources.push_back(Path(path.c_str()));
            for (const std::string &b : bytes) sources.push_back(Memory(b));
            // A new file each round: sources that shared a descriptor would share its offset too,
            // and two threads could read from it at once.
            files.push_back(std::make_unique<TempFile>(kLetter));
            sources.push_back(Descriptor(files.back()->fd()));
        }
    }
};

// Each setting a batch takes from its converter, with the converter's
// jobs (the batch's threads) and how many results a call takes.
const struct {
    const char *name;
    const char *encoding;
    int strict;
    uint32_t bufferKib;
    // 0 leaves the number of threads to the library.
    unsigned jobs;
    // Room offered to each call, not a number it has to fill: 1 makes the caller come back for
    // each result, 1000 takes whatever is ready.
    size_t capacity;
} kSettings[] = {
    {"defaults, one thread", "cp437", 1, 64, 1, 64},
    {"four threads, one result a call", "cp437", 1, 64, 4, 1},
    {"latin1, loose, small buffer", "latin1", 0, 1, 3, 7},
    {"raw, a thread a CPU", "raw", 1, 64, 0, 1000},
};

// The expected answers come from the same converter with the same settings, one conversion at a
// time, so a difference can only come from the batch.
TEST(HostLibraryBatch, EachAnswerIsOneConversionsInOrder) {
    // Made once and used under each setting, so its descriptors are converted again and again and
    // must give the same bytes each time.
    const Mix mix(12);
    for (const auto &s : kSettings) {
        SCOPED_TRACE(s.name);
        Converter conv;
        ASSERT_EQ(vs_pcl_set_encoding(conv.c, s.encoding), VS_PCL_OK);
        ASSERT_EQ(vs_pcl_set_strict_header(conv.c, s.strict), VS_PCL_OK);
        ASSERT_EQ(vs_pcl_set_buffer_kib(conv.c, s.bufferKib), VS_PCL_OK);
        ASSERT_EQ(vs_pcl_set_jobs(conv.c, s.jobs), VS_PCL_OK);
        std::vector<Answer> expected;
        // The loop's index is the number the batch will give the source, because the adds below
        // take the mix in this order, starting from 0.
        for (size_t i = 0; i < mix.sources.size(); ++i)
            expected.push_back(OneConversion(conv.c, i, mix.sources[i]));
        // Opened only after the settings are made and the single conversions are done, as the
        // batch takes its settings from the converter.
        Batch batch(conv.c);
        // In two adds, the second while the first converts.
        const size_t half = mix.sources.size() / 2;
        ASSERT_EQ(vs_pcl_batch_add(batch.b, mix.sources.data(), nullptr, 0, half), VS_PCL_OK);
        // Numbered on from half. With an odd number of sources this add takes the extra one: of
        // 61, the first takes 30 and this one 31.
        ASSERT_EQ(vs_pcl_batch_add(batch.b, mix.sources.data() + half, nullptr, 0,
                                   mix.sources.size() - half),
                  VS_PCL_OK);
        EXPECT_EQ(Drain(conv.c, batch.b, s.capacity), expected);
        // And more once everything was handed out, numbered on.
        ASSERT_EQ(vs_pcl_batch_add(batch.b, mix.sources.data(), nullptr, 0, 3), VS_PCL_OK);
        const std::vector<Answer> more = Drain(conv.c, batch.b, s.capacity);
        // An assertion that stops the test, since the loop below indexes three answers.
        ASSERT_EQ(more.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            Answer again = expected[i];
            // The index is all that may differ: the mix's source 0, added again, is answered as
            // number mix.sources.size().
            again.index = mix.sources.size() + i;
            EXPECT_EQ(more[i], again);
        }
    }
}

// Five sources on five threads may finish in any order, yet each failure has to arrive at its own
// index, with its own error and message, and the letter between them has to succeed.
TEST(HostLibraryBatch, EachFailureKeepsItsPlace) {
    // The errors pcl2txt -d meets in a folder, one after the other.
    const std::string missing = "/nonexistent/letter.pcl", folder = VS_PCL_SOURCE_DIR "/examples",
                      notLetter = VS_PCL_SOURCE_DIR "/examples/not_a_letter.txt";
    const std::string loose = "x;a,b\nA loose header.\n";
    const vs_pcl_source sources[] = {Path(missing.c_str()), Path(kLetterPath.c_str()),
                                     Path(folder.c_str()), Path(notLetter.c_str()), Memory(loose)};
    // In the order of the sources above. A null message is not compared; the codes alone settle
    // that case.
    const struct {
        int extended, error;
        const char *message;
    } kExpected[] = {
        {VS_PCL_IO_ERROR_OPEN, ENOENT,
         "cannot open '/nonexistent/letter.pcl': No such file or directory"},
        {VS_PCL_OK, 0, ""},
        {VS_PCL_IO_ERROR_OPEN, EISDIR, nullptr},
        {VS_PCL_NOT_LETTER, 0, "not a PC File 5.0 letter"},
        {VS_PCL_NOT_LETTER_LOOSE_HEADER, 0, "loose header: starts with 'x', not ';'"},
    };
    const std::vector<Answer> answers = InOneBatch(5, sources, nullptr, 5);
    ASSERT_EQ(answers.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(answers[i]);
        EXPECT_EQ(answers[i].index, i);
        EXPECT_EQ(answers[i].extended, kExpected[i].extended);
        // The plain result follows from the extended one, so the table lists only the latter.
        EXPECT_EQ(answers[i].result, VS_PCL_PRIMARY(kExpected[i].extended));
        EXPECT_EQ(answers[i].error, kExpected[i].error);
        if (kExpected[i].message != nullptr) {
            EXPECT_EQ(answers[i].message, kExpected[i].message);
        }
    }
    EXPECT_EQ(answers[1].text, ReadFile(VS_PCL_SOURCE_DIR "/tests/fixtures/golden/letter.txt"));
}

TEST(HostLibraryBatch, OutputsAreWrittenAsConvertToPathWritesThem) {
    const ScratchDir dir;
    const std::string own = dir / "own.pcl",
                      notLetter = VS_PCL_SOURCE_DIR "/examples/not_a_letter.txt";
    // The source that is also its own output is a copy in the scratch folder, so a failure of this
    // test cannot damage the sample.
    WriteFile(own, kLetter);
    // The array of C strings below points into these, so they must stay in place until the batch
    // is drained.
    const std::string outputs[] = {dir / "a.txt", dir / "b.txt", own, dir / "d.txt"};
    const vs_pcl_source sources[] = {Path(kLetterPath.c_str()), Path(notLetter.c_str()),
                                     Path(own.c_str()), Path("/nonexistent/letter.pcl"),
                                     Path(kLetterPath.c_str())};
    const char *paths[] = {outputs[0].c_str(), outputs[1].c_str(), outputs[2].c_str(),
                           outputs[3].c_str(), nullptr};  // the last one's text is handed out
    // One per source: written, not a letter, output equal to its source, source missing, and
    // handed out.
    const int kExpected[] = {VS_PCL_OK, VS_PCL_NOT_LETTER, VS_PCL_INVALID_ARGUMENT_SAME_FILE,
                             VS_PCL_IO_ERROR_OPEN, VS_PCL_OK};
    const std::vector<Answer> answers = InOneBatch(3, sources, paths, 5);
    ASSERT_EQ(answers.size(), 5u);
    const std::string golden = ReadFile(VS_PCL_SOURCE_DIR "/tests/fixtures/golden/letter.txt");
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(answers[i]);
        EXPECT_EQ(answers[i].extended, kExpected[i]);
        // Source 0 succeeds as well, but its text went to the file; only source 4, which has no
        // output path, hands its text back.
        EXPECT_EQ(answers[i].text, i == 4 ? golden : "");
    }
    EXPECT_EQ(ReadFile(outputs[0]), golden);
    EXPECT_EQ(ReadFile(own), kLetter) << "the source was written over";
    // The failed sources must leave no b.txt or d.txt, and no other file may stay behind in the
    // folder.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "own.pcl"}));
}

// Both sources are the same letter, so the file already standing at the first output is the only
// thing that can make the answers differ.
TEST(HostLibraryBatch, OutputsMadeNewNeverReplaceAFile) {
    const ScratchDir dir;
    WriteFile(dir / "old.txt", "kept\n");
    const std::string outputs[] = {dir / "old.txt", dir / "new.txt"};
    const vs_pcl_source sources[] = {Path(kLetterPath.c_str()), Path(kLetterPath.c_str())};
    const char *paths[] = {outputs[0].c_str(), outputs[1].c_str()};
    const std::vector<Answer> answers = InOneBatch(2, sources, paths, 2, VS_PCL_OUTPUT_NEW);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].extended, VS_PCL_IO_ERROR_OUTPUT);
    // The system's own error reaches the answer, which tells an existing file from other failures
    // to write.
    EXPECT_EQ(answers[0].error, EEXIST);
    EXPECT_EQ(answers[1].result, VS_PCL_OK) << answers[1];
    EXPECT_EQ(ReadFile(outputs[0]), "kept\n");
    EXPECT_EQ(ReadFile(outputs[1]),
              ReadFile(VS_PCL_SOURCE_DIR "/tests/fixtures/golden/letter.txt"));
    // The refused output leaves nothing beside the old file.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"new.txt", "old.txt"}));
}

// A host file of `bytes` that counts its reads and the documents begun:
// the threads take up a source only when its result has room in the
// window, and read it with the converter's buffer size.
struct CountingFile {
    // Must stay the first member: the operations get a pointer to it and cast that back to the
    // CountingFile around it.
    VwHostFile ops{};
    const std::string *bytes;
    // Shared by the files of a test and raised from several threads, hence atomic. The position
    // and the count of reads belong to one file, which one conversion reads.
    std::atomic<int> *begun;
    uint32_t position = 0;
    int reads = 0;

    CountingFile(const std::string *b, std::atomic<int> *counter) : bytes(b), begun(counter) {
        // A lambda without captures converts to the plain function pointer the host file needs, so
        // the state has to come through the cast.
        ops.read = [](VwHostFile *f, void *buffer, uint32_t size, uint32_t *count) {
            auto *self = reinterpret_cast<CountingFile *>(f);
            // Only a file's first read raises the shared counter, so it counts documents begun,
            // however many reads each takes.
            if (self->reads++ == 0) ++*self->begun;
            // At the end nothing is left, so the read succeeds with a count of 0, which is how the
            // end of the file is told.
            const uint32_t left = static_cast<uint32_t>(self->bytes->size()) - self->position;
            *count = size < left ? size : left;
            std::memcpy(buffer, self->bytes->data() + self->position, *count);
            self->position += *count;
            return 0;
        };
        ops.seek = [](VwHostFile *f, int32_t origin, uint32_t offset) {
            auto *self = reinterpret_cast<CountingFile *>(f);
            const int64_t base =
                origin == VW_SEEK_END ? static_cast<int64_t>(self->bytes->size()) : 0;
            // The offset is taken as signed, so that a seek from the end can go back: in a file of
            // 8 bytes, 0xFFFFFFFF from the end is 8 - 1 = 7.
            self->position = static_cast<uint32_t>(base + static_cast<int32_t>(offset));
            return 0;
        };
        ops.tell = [](VwHostFile *f, uint32_t *at) {
            *at = reinterpret_cast<CountingFile *>(f)->position;
            return 0;
        };
        // Anything but 0 says that the 64-bit operations are not there, which is true, as they
        // stay null; the Stream then places the file with the 32-bit seek and tell.
        ops.query = [](VwHostFile *, int32_t, uintptr_t) { return 1; };
    }
};

TEST(HostLibraryBatch, ReadsWithTheConvertersBufferSize) {
    // Grown in lines of 22 bytes to 307213, just over 300 KiB. That fills 301 buffers of 1 KiB but
    // only 5 of 64 KiB, so a batch that ignored the setting would show in the number of reads.
    std::string letter = ";1,x\n";
    while (letter.size() < (300u << 10)) letter += "A line of the letter.\n";
    std::atomic<int> begun{0};
    for (const uint32_t kib : {1u, 64u}) {
        SCOPED_TRACE(kib);
        Converter conv;
        ASSERT_EQ(vs_pcl_set_buffer_kib(conv.c, kib), VS_PCL_OK);
        ASSERT_EQ(vs_pcl_set_jobs(conv.c, 2), VS_PCL_OK);
        // Two files over the same bytes, so that each conversion starts at position 0 with a count
        // of its own.
        CountingFile alone(&letter, &begun), inBatch(&letter, &begun);
        int result;
        ToBuffer(conv.c, HostFile(&alone.ops), &result);
        ASSERT_EQ(result, VS_PCL_OK) << vs_pcl_message(conv.c);
        Batch batch(conv.c);
        const vs_pcl_source source = HostFile(&inBatch.ops);
        ASSERT_EQ(vs_pcl_batch_add(batch.b, &source, nullptr, 0, 1), VS_PCL_OK);
        // The count of reads is looked at only after the result was handed out, when the
        // conversion is over. at() throws if there was no answer, where [] would read past the
        // end.
        ASSERT_EQ(Drain(conv.c, batch.b, 1).at(0).result, VS_PCL_OK);
        // Held against the single conversion instead of a fixed number, so reads made before the
        // text itself count alike on both sides.
        EXPECT_EQ(inBatch.reads, alone.reads);
    }
}

TEST(HostLibraryBatch, OnlyAWindowOfResultsWaits) {
    constexpr unsigned kThreads = 2;
    // 16 results a thread: with two threads 32 of the 60 sources may be begun, and 28 have to wait
    // until results are taken.
    constexpr int kWindow = 16 * kThreads, kSources = 60;
    std::atomic<int> begun{0};
    std::vector<std::unique_ptr<CountingFile>> files;
    std::vector<vs_pcl_source> sources;
    for (int i = 0; i < kSources; ++i) {
        // Each source holds the address of its file's ops, so the files are allocated one by one;
        // kept in the vector itself they would move as it grows.
        files.push_back(std::make_unique<CountingFile>(&kLetter, &begun));
        sources.push_back(HostFile(&files.back()->ops));
    }
    Converter conv;
    ASSERT_EQ(vs_pcl_set_jobs(conv.c, kThreads), VS_PCL_OK);
    Batch batch(conv.c);
    ASSERT_EQ(vs_pcl_batch_add(batch.b, sources.data(), nullptr, 0, sources.size()), VS_PCL_OK);
    // Time for every letter to convert, were the threads not held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Exact in both directions: fewer would mean that the window was not used in full, more that
    // it did not hold.
    EXPECT_EQ(begun.load(), kWindow);
    // Counts the sources whose results were not handed out yet, whether begun or not, so it is
    // still all 60.
    EXPECT_EQ(vs_pcl_batch_waiting(batch.b), static_cast<uint64_t>(kSources));
    vs_pcl_batch_result got[3];
    size_t count = 0;
    // A wait of 0 is enough, as the first results were ready during the sleep. Taking three makes
    // room in the window for three more sources.
    ASSERT_EQ(vs_pcl_batch_next(batch.b, 0, got, 3, &count), VS_PCL_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(got[2].index, 2u);
    const std::vector<Answer> rest = Drain(conv.c, batch.b, 5);
    ASSERT_EQ(rest.size(), static_cast<size_t>(kSources - 3));
    // Draining opened the window step by step, so in the end all 60 were begun.
    EXPECT_EQ(begun.load(), kSources);
    EXPECT_EQ(rest.back().index, static_cast<uint64_t>(kSources - 1));
}

TEST(HostLibraryBatch, WaitEndsEmptyWhileAStreamSpools) {
    // A pipe that stays open and empty: its result never comes.
    int pipeFds[2];
    // The write end stays open, so the empty pipe never reports its end, and O_NONBLOCK makes a
    // read of it return at once instead of blocking.
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    Converter conv;
    {
        // The inner block closes the batch before the pipe's ends are closed below, so the
        // descriptor stays valid while the batch may still read it.
        Batch batch(conv.c);
        const vs_pcl_source stream = Descriptor(pipeFds[0]);
        ASSERT_EQ(vs_pcl_batch_add(batch.b, &stream, nullptr, 0, 1), VS_PCL_OK);
        vs_pcl_batch_result got[1];
        size_t count = 99;
        // 0 only looks, 30 waits that many milliseconds. Running out of time is no error: the call
        // answers VS_PCL_OK with a count of 0.
        for (const uint32_t wait : {0u, 30u}) {
            EXPECT_EQ(vs_pcl_batch_next(batch.b, wait, got, 1, &count), VS_PCL_OK);
            EXPECT_EQ(count, 0u) << "waited " << wait << " ms";
        }
        // This tells the two empty answers apart: a drained batch has 0 waiting, this one still
        // owes a result.
        EXPECT_EQ(vs_pcl_batch_waiting(batch.b), 1u);
    }  // the close stops the spool
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(HostLibraryBatch, InterruptStopsTheBatch) {
    // A request while the caller waits for a result that never comes.  In
    // a child, killed if the wait never ends.
    const ChildEnd end = InChild([] {
        // The child reports through its return value: 10 to 13 for a setup that failed, 1 and 2
        // for a wrong outcome, 0 when all held.
        vs_pcl_converter *c = nullptr;
        if (vs_pcl_open(VS_PCL_MODULE_PATH, &c) != VS_PCL_OK) return 10;
        int pipeFds[2];
        if (::pipe2(pipeFds, O_NONBLOCK) != 0) return 11;
        vs_pcl_batch *b = nullptr;
        if (vs_pcl_batch_open(c, &b) != VS_PCL_OK) return 12;
        const vs_pcl_source stream = Descriptor(pipeFds[0]);
        if (vs_pcl_batch_add(b, &stream, nullptr, 0, 1) != VS_PCL_OK) return 13;
        // The pause lets the main thread get into its wait first, so that the request has to wake
        // a sleeping call.
        std::thread interrupter([c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            vs_pcl_interrupt(c);
        });
        vs_pcl_batch_result got[1];
        size_t count = 99;
        const int result = vs_pcl_batch_next(b, VS_PCL_BATCH_WAIT_FOREVER, got, 1, &count);
        // Joined before any return, because destroying a thread that is still joinable ends the
        // process, and before the converter it uses is closed.
        interrupter.join();
        if (result != VS_PCL_STOPPED || count != 0) return 1;
        if (vs_pcl_extended_result(c) != VS_PCL_STOPPED_INTERRUPT) return 2;
        vs_pcl_batch_close(b);
        vs_pcl_close(c);
        return 0;
    });
    EXPECT_EQ(end.status, 0) << "in a wait: " << end << " (1: result, 2: extended)";

    // A request between calls stops it too, for every call after; one made
    // before the batch opened is dropped.
    Converter conv;
    ASSERT_EQ(vs_pcl_set_jobs(conv.c, 2), VS_PCL_OK);
    // Made before the open, so it must not reach the batch; the letter converted below shows that
    // it was dropped.
    vs_pcl_interrupt(conv.c);
    Batch batch(conv.c);
    const vs_pcl_source letter = Path(kLetterPath.c_str());
    ASSERT_EQ(vs_pcl_batch_add(batch.b, &letter, nullptr, 0, 1), VS_PCL_OK);
    vs_pcl_batch_result got[1];
    size_t count = 0;
    ASSERT_EQ(vs_pcl_batch_next(batch.b, VS_PCL_BATCH_WAIT_FOREVER, got, 1, &count), VS_PCL_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(got[0].result, VS_PCL_OK) << "the request before the open was kept";
    ASSERT_EQ(vs_pcl_batch_add(batch.b, &letter, nullptr, 0, 1), VS_PCL_OK);
    // The letter just added may already be converted by now; the call must still report the stop
    // and hand out nothing.
    vs_pcl_interrupt(conv.c);
    EXPECT_EQ(vs_pcl_batch_next(batch.b, VS_PCL_BATCH_WAIT_FOREVER, got, 1, &count),
              VS_PCL_STOPPED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(vs_pcl_extended_result(conv.c), VS_PCL_STOPPED_INTERRUPT);
    // Reporting the stop does not use it up: a later call for results and a new add are both
    // refused.
    EXPECT_EQ(vs_pcl_batch_next(batch.b, 0, got, 1, &count), VS_PCL_STOPPED);
    EXPECT_EQ(vs_pcl_batch_add(batch.b, &letter, nullptr, 0, 1), VS_PCL_STOPPED);
}

TEST(HostLibraryBatch, CloseAtAnyPointStopsAndFrees) {
    // Letters queued, converting, converted and handed out, and streams
    // that never end, on three threads; closed after `taken` results.  In a
    // child, killed if a close never returns.
    for (const int taken : {0, 1, 5}) {
        SCOPED_TRACE(taken);
        const ChildEnd end = InChild([taken] {
            vs_pcl_converter *c = nullptr;
            if (vs_pcl_open(VS_PCL_MODULE_PATH, &c) != VS_PCL_OK) return 10;
            if (vs_pcl_set_jobs(c, 3) != VS_PCL_OK) return 11;
            int pipeFds[2];
            if (::pipe2(pipeFds, O_NONBLOCK) != 0) return 12;
            std::vector<vs_pcl_source> sources;
            // Every eighth source is the endless pipe: 7, 15, 23, 31 and 39, so 5 streams among 35
            // letters. The first stands at 7, after the at most five results taken below, which
            // therefore always come.
            for (int i = 0; i < 40; ++i)
                sources.push_back(i % 8 == 7 ? Descriptor(pipeFds[0]) : Memory(kLetter));
            vs_pcl_batch *b = nullptr;
            if (vs_pcl_batch_open(c, &b) != VS_PCL_OK) return 13;
            if (vs_pcl_batch_add(b, sources.data(), nullptr, 0, sources.size()) != VS_PCL_OK)
                return 14;
            vs_pcl_batch_result got[1];
            for (int i = 0; i < taken; ++i) {
                size_t count = 0;
                if (vs_pcl_batch_next(b, VS_PCL_BATCH_WAIT_FOREVER, got, 1, &count) != VS_PCL_OK ||
                    count != 1 || got[0].result != VS_PCL_OK)
                    return 1;
            }
            // The batch is closed before the converter it was opened on, with streams and letters
            // still unanswered.
            vs_pcl_batch_close(b);
            vs_pcl_close(c);
            return 0;
        });
        EXPECT_EQ(end.status, 0) << end;
    }
}

// Each refused call is followed by calls that must still work as before, so an error may not leave
// the batch stopped or half filled.
TEST(HostLibraryBatch, InvalidArgumentsAddNothing) {
    Converter conv;
    EXPECT_EQ(vs_pcl_batch_open(conv.c, nullptr), VS_PCL_INVALID_ARGUMENT);
    // A pointer that is never followed; it only has to differ from null, so that the check below
    // sees the failed open clear it.
    vs_pcl_batch *none = reinterpret_cast<vs_pcl_batch *>(1);
    EXPECT_EQ(vs_pcl_batch_open(nullptr, &none), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(none, nullptr);
    Batch batch(conv.c);
    vs_pcl_source sources[] = {Path(kLetterPath.c_str()), Path(nullptr)};
    // Source 0 is good and source 1 is not. The add takes all or none, so nothing waits
    // afterwards, and the message names the bad one by its place in the array.
    EXPECT_EQ(vs_pcl_batch_add(batch.b, sources, nullptr, 0, 2), VS_PCL_INVALID_ARGUMENT);
    EXPECT_STREQ(vs_pcl_message(conv.c), "source 1: no path");
    EXPECT_EQ(vs_pcl_batch_waiting(batch.b), 0u);
    EXPECT_EQ(vs_pcl_batch_add(batch.b, nullptr, nullptr, 0, 1), VS_PCL_INVALID_ARGUMENT);
    // A null array is accepted when the count is 0, as there is nothing to read from it.
    EXPECT_EQ(vs_pcl_batch_add(batch.b, nullptr, nullptr, 0, 0), VS_PCL_OK);
    // Only the good source is passed here, so the unknown flag is the one reason left for
    // refusing.
    EXPECT_EQ(vs_pcl_batch_add(batch.b, sources, nullptr, 4, 1), VS_PCL_INVALID_ARGUMENT);
    EXPECT_STREQ(vs_pcl_message(conv.c), "unknown flags");
    vs_pcl_batch_result got[1];
    size_t count = 99;
    EXPECT_EQ(vs_pcl_batch_next(batch.b, 0, got, 0, &count), VS_PCL_INVALID_ARGUMENT);
    // The count is cleared even when the call is refused, so a caller that reads it finds no
    // results.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(vs_pcl_batch_next(batch.b, 0, nullptr, 1, &count), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_batch_next(nullptr, 0, got, 1, &count), VS_PCL_INVALID_ARGUMENT);
    EXPECT_EQ(vs_pcl_batch_next(batch.b, 0, got, 1, &count), VS_PCL_OK);
    EXPECT_EQ(count, 0u) << "nothing was added";
    EXPECT_EQ(vs_pcl_batch_waiting(nullptr), 0u);
    vs_pcl_batch_close(nullptr);

    // A converter whose module did not load.
    vs_pcl_converter *broken = nullptr;
    // The failed open still gives back a converter that can be asked and has to be closed: opening
    // a batch on it answers with the module's error, where a null converter is an invalid
    // argument.
    EXPECT_EQ(vs_pcl_open("/nonexistent/libvs_pcl.so", &broken), VS_PCL_MODULE_ERROR);
    EXPECT_EQ(vs_pcl_batch_open(broken, &none), VS_PCL_MODULE_ERROR);
    EXPECT_EQ(none, nullptr);
    vs_pcl_close(broken);
}

}  // namespace
