// Many documents at once on separate threads through one loaded module,
// each with its own Proc and Stream: every trace equals the sequential one.
// The module keeps no writable global data to share between them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host_files.h"
#include "loaded_module.h"
#include "so_recorder.h"
#include "test_host.h"

using namespace vs_test;

namespace {

std::string Letter(int i) {
    std::string s = ";";
    s += std::to_string(i);
    s += ",\n";
    for (int line = 0; line < 40 + i % 17; ++line) {
        s += line % 5 == 0 ? ".FF " : "line ";
        s += std::to_string(i * line);
        s.append(static_cast<size_t>(i % 9), ' ');
        s += "\xE9\r\n";
    }
    return s;
}

// Runs one document from allocProc to freeProc. The file, recorder, Proc and Stream all belong to
// this call and only the module is shared, so threads can run it side by side.
std::string Convert(const LoadedModule &module, const std::string &bytes) {
    vs_host::MemoryFile file;
    vs_host::InitMemoryFile(&file, bytes.data(), bytes.size());
    VwProc *proc = module.api().allocProc();
    VwStream *stream = nullptr;
    module.api().localUp(&file.ops, &stream, proc);
    SoRecorder so;
    so.Install(module.api().setSoRtn, module.api().setUser, proc);
    // The fourth break call answers with a stop, so a later read has to carry on from the place
    // kept in the Stream.
    so.SetBreakAnswers({0, 0, 0, 1});
    char info[VW_FILEINFO_MIN_SIZE];
    std::string trace;
    trace += std::to_string(module.api().open(stream, 0, nullptr, info, proc));
    module.api().section(stream, proc);
    for (int read = 0; read < 3; ++read) module.api().read(stream, proc);
    VwHostFile *back;
    module.api().localDown(stream, &back);
    module.api().freeProc(proc);
    trace += so.text();
    return trace;
}

TEST(Concurrency, ParallelDocumentsMatchSequentialOnes) {
    ResetHost();
    LoadedModule module;
    constexpr int kDocuments = 64;
    // Both result vectors get their full size before any thread starts, so the threads assign to
    // existing elements and never resize a vector they share.
    std::vector<std::string> letters, expected(kDocuments), got(kDocuments);
    for (int i = 0; i < kDocuments; ++i) letters.push_back(Letter(i));
    for (int i = 0; i < kDocuments; ++i) expected[i] = Convert(module, letters[i]);

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Thread t takes every eighth document, thread 3 for instance 3, 11, 19 up to 59, so
            // each element of got has a single writer and needs no lock.
            for (int round = 0; round < 4; ++round)
                for (int i = t; i < kDocuments; i += 8) got[i] = Convert(module, letters[i]);
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int i = 0; i < kDocuments; ++i) EXPECT_EQ(got[i], expected[i]) << "document " << i;
    // Counted after the joins, when every Convert has released its Proc and Stream.
    EXPECT_EQ(LiveBlocks(), 0u);
}

// Writable data of the loaded module is only the C runtime's own words.
TEST(Concurrency, ModuleHasNoWritableGlobalData) {
#ifdef VS_PCL_SANITIZED
    GTEST_SKIP() << "instrumentation adds writable data of its own";
#endif
#ifdef _WIN32
    GTEST_SKIP() << "reads the module's ELF sections with the build machine's readelf";
#endif
    std::vector<std::string> sections;  // index -> name
    FILE *pipe = popen("readelf -SW " VS_PCL_MODULE_PATH, "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        unsigned index;
        char name[128];
        // The column heading "[Nr]" fails %u and is skipped, while a padded index such as "[ 5]"
        // still parses.
        if (std::sscanf(line, " [%u] %127s", &index, name) == 2) {
            if (sections.size() <= index) sections.resize(index + 1);
            sections[index] = name;
        }
    }
    pclose(pipe);
    pipe = popen("readelf -sW " VS_PCL_MODULE_PATH, "r");
    ASSERT_NE(pipe, nullptr);
    int objects = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char type[32], bind[32], vis[32], ndx[32], name[256] = "";
        unsigned long value, size;
        unsigned num;
        // Seven fields are enough because a symbol may have no name; name then stays empty.
        if (std::sscanf(line, " %u: %lx %lu %31s %31s %31s %31s %255s", &num, &value, &size, type,
                        bind, vis, ndx, name) < 7)
            continue;
        // Words such as UND and ABS convert to 0 and are dropped with section 0.
        const unsigned index = static_cast<unsigned>(std::strtoul(ndx, nullptr, 10));
        if (index == 0 || index >= sections.size()) continue;
        if (sections[index] != ".data" && sections[index] != ".bss") continue;
        // Section and mapping symbols (aarch64's $d) mark places, not data.
        if (std::string(type) != "OBJECT" && std::string(type) != "TLS") continue;
        ++objects;
        const std::string symbol = name;
        EXPECT_TRUE(symbol == "completed.0" || symbol == "__dso_handle" || symbol == "__TMC_END__")
            << symbol << " in " << sections[index];
    }
    pclose(pipe);
    // popen can succeed even when the shell finds no readelf; the empty table then shows here.
    EXPECT_GT(sections.size(), 0u);
    // The runtime's own words are always there: a scan that saw none could
    // not have seen ours either.
    EXPECT_GT(objects, 0) << "no symbol found in .data or .bss";
}

}  // namespace
