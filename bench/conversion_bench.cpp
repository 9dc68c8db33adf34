// Benchmarks of the module through the real libvs_pcl.so: conversion
// beside the floor (the cheapest loop that makes the calls a conversion
// must make), recognition cost against file size, and host file calls per
// MiB.  The conversion figures come from rounds that run floor and module
// back to back for each buffer size, the ratio taken within each round and
// summarised by its median and range over the rounds, since code placement
// and a busy machine move single runs by 10% and more.  The So
// routines lie in this executable or, with --routines=library, in a
// loaded library, as a host built of shared libraries has them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench_routines.h"
#include "floor_loop.h"
#include "host_files.h"
#include "letter_gen.h"
#include "loaded_symbol.h"
#include "module_loader.h"
#include "option_store.h"

namespace {

using Api = vs_host::ModuleApi;

Api Load(const char *path) {
    Api api;
    std::string error;
    if (!vs_host::OpenModule(path, &api, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return api;
}

const Api &Module() {
    // $VS_PCL_MODULE measures another build of the module.
    static const Api api = [] {
        const char *path = std::getenv("VS_PCL_MODULE");
        return Load(path && *path ? path : VS_PCL_MODULE_PATH);
    }();
    return api;
}

const std::string &SyntheticLetter(size_t mib) {
    static std::map<size_t, std::string> letters;
    auto found = letters.find(mib);
    if (found == letters.end()) found = letters.emplace(mib, vs_bench::MakeLetter(mib << 20)).first;
    return found->second;
}

// A memory file that counts the operations the module calls.
struct CountingFile {
    VwHostFile ops;
    vs_host::MemoryFile inner;
    uint64_t calls = 0;
    uint64_t reads = 0;
    uint64_t callsBeforeFirstRefill = 0;  // the open's seek to the end and back
};

CountingFile *Counting(VwHostFile *f) { return reinterpret_cast<CountingFile *>(f); }

template <auto Member, typename... Args>
int32_t Forward(VwHostFile *f, Args... args) {
    CountingFile *c = Counting(f);
    // Every refill begins with query and reads once.
    if constexpr (std::is_same_v<decltype(Member), decltype(&VwHostFile::query)>) {
        if (c->reads == 0 && c->callsBeforeFirstRefill == 0) c->callsBeforeFirstRefill = c->calls;
    }
    if constexpr (std::is_same_v<decltype(Member), decltype(&VwHostFile::read)>) ++c->reads;
    ++c->calls;
    return (c->inner.ops.*Member)(&c->inner.ops, args...);
}

void InitCountingFile(CountingFile *c, const std::string &bytes) {
    vs_host::InitMemoryFile(&c->inner, bytes.data(), bytes.size());
    c->ops = {nullptr,
              &Forward<&VwHostFile::read, void *, uint32_t, uint32_t *>,
              nullptr,
              &Forward<&VwHostFile::seek, int32_t, uint32_t>,
              &Forward<&VwHostFile::tell, uint32_t *>,
              &Forward<&VwHostFile::query, int32_t, uintptr_t>,
              nullptr,
              &Forward<&VwHostFile::seek64, int32_t, int64_t>,
              &Forward<&VwHostFile::tell64, int64_t *>};
    c->calls = c->reads = c->callsBeforeFirstRefill = 0;
}

// Where the So routines lie: in this executable, or in a loaded library.
struct Routines {
    const char *where;  // for the report
    VwSoCharRtn charRtn;
    VwSoBreakRtn breakRtn;
};

const Routines &ExecutableRoutines() {
    static const Routines routines{"this executable (--routines=executable)", &VsBenchAppendChar,
                                   &VsBenchGoOn};
    return routines;
}

// The same routines from their own library, mapped beside the module's.
const Routines &LibraryRoutines() {
    static const Routines routines{"a loaded library (--routines=library)",
                                   reinterpret_cast<VwSoCharRtn>(vs_bench::LoadedSymbol(
                                       VS_PCL_ROUTINES_PATH, "VsBenchAppendChar")),
                                   reinterpret_cast<VwSoBreakRtn>(vs_bench::LoadedSymbol(
                                       VS_PCL_ROUTINES_PATH, "VsBenchGoOn"))};
    return routines;
}

// One whole document; returns the characters delivered.
uint64_t ConvertOnce(const Api &m, VwHostFile *file, const Routines &routines, VsBenchSink *sink) {
    VwProc *proc = m.allocProc();
    VwStream *stream = nullptr;
    m.localUp(file, &stream, proc);
    m.setSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(routines.charRtn), proc);
    m.setSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(routines.breakRtn), proc);
    m.setUser(reinterpret_cast<uintptr_t>(sink), 0, proc);
    char info[64];
    if (m.open(stream, 0, nullptr, info, proc) == VW_OPEN_LETTER) m.read(stream, proc);
    VwHostFile *back;
    m.localDown(stream, &back);
    m.freeProc(proc);
    return sink->total + sink->used;
}

void BM_HostCalls(benchmark::State &state) {
    const std::string &letter = SyntheticLetter(1);
    const uint32_t kib = static_cast<uint32_t>(state.range(0));
    vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, kib);
    static VsBenchSink sink;
    CountingFile file;
    for (auto _ : state) {
        InitCountingFile(&file, letter);
        sink.total = sink.used = 0;
        ConvertOnce(Module(), &file.ops, ExecutableRoutines(), &sink);
    }
    state.counters["calls_per_MiB"] = static_cast<double>(file.calls);
    state.counters["refills"] = static_cast<double>(file.reads);
    state.counters["open_seeks"] = static_cast<double>(file.callsBeforeFirstRefill);
    state.counters["calls_per_refill"] =
        static_cast<double>(file.calls - file.callsBeforeFirstRefill) /
        static_cast<double>(file.reads);
}

// Recognition on a letter whose header starts a file of the given size.
void BM_Recognition(benchmark::State &state) {
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    const char *dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string path = std::string(dir) + "/vs_pcl_bench_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) unlink(path.c_str());  // the descriptor keeps it, whatever happens next
    const char header[] = ";42,\nDear Sir\n";
    if (fd < 0 || write(fd, header, sizeof header - 1) < 0 ||
        ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (fd >= 0) close(fd);
        state.SkipWithError("cannot make the file");
        return;
    }
    vs_host::ClearGlobalOption(VW_OPTION_BUFFER_KIB);
    const Api &m = Module();
    for (auto _ : state) {
        vs_host::FdFile file;
        vs_host::InitFdFile(&file, fd);
        lseek(fd, 0, SEEK_SET);
        VwProc *proc = m.allocProc();
        VwStream *stream = nullptr;
        m.localUp(&file.ops, &stream, proc);
        char info[64];
        benchmark::DoNotOptimize(m.open(stream, 0, nullptr, info, proc));
        VwHostFile *back;
        m.localDown(stream, &back);
        m.freeProc(proc);
    }
    close(fd);
}

BENCHMARK(BM_HostCalls)->Arg(2)->Arg(64)->Arg(1024)->Iterations(1);
BENCHMARK(BM_Recognition)
    ->Arg(1024)
    ->Arg(int64_t{1} << 30)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the recognition medians, to print their ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                run.iterations > 0)
                seconds_[run.run_name.function_name + "/" + run.run_name.args] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double small = Seconds("BM_Recognition/1024");
        const double large = Seconds("BM_Recognition/1073741824");
        if (small > 0 && large > 0)
            std::printf("\nRecognition, 1 GiB file / 1 KiB file: %.3f (%.2f us / %.2f us)\n",
                        large / small, large * 1e6, small * 1e6);
    }

private:
    double Seconds(const std::string &name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }
    std::map<std::string, double> seconds_;
};

// The floor loop from its own loaded library, as the module runs.
vs_bench::FloorLoopFn LoadedFloorLoop() {
    static const auto loop = reinterpret_cast<vs_bench::FloorLoopFn>(
        vs_bench::LoadedSymbol(VS_PCL_FLOOR_PATH, "VsBenchFloorLoop"));
    return loop;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A figure's median over the rounds and its range.
struct Spread {
    double median, min, max;
};

Spread SpreadOf(const std::vector<double> &v) {
    return {Median(v), *std::min_element(v.begin(), v.end()),
            *std::max_element(v.begin(), v.end())};
}

// Per round, a[i] / b[i]: a ratio of two runs made back to back, which the
// machine's drift between rounds leaves alone.
std::vector<double> Ratios(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> r(a.size());
    for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] / b[i];
    return r;
}

double SecondsOf(const std::function<void()> &run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For each buffer size, rounds that run the floor and the module (and
// another module build, when given) back to back, each round starting
// with the next of them, so that none always runs first or after the
// same one.  A ratio is taken within a round and the rounds' ratios are
// summarised, since on a shared machine two rounds differ by more than
// the module differs from the floor.
void CompareOnLetter(const char *letterName, const std::string &letter, const Routines &routines,
                     const Api *other, int rounds) {
    static VsBenchSink sink;
    const vs_bench::FloorRecord record{routines.charRtn, routines.breakRtn,
                                       reinterpret_cast<uintptr_t>(&sink), 0};
    const auto *bytes = reinterpret_cast<const unsigned char *>(letter.data());
    const std::function<void()> floor = [&] {
        sink.total = sink.used = 0;
        benchmark::DoNotOptimize(LoadedFloorLoop()(bytes, letter.size(), &record));
    };
    const auto conversion = [&](const Api *api, uint32_t kib) -> std::function<void()> {
        return [&letter, &routines, api, kib] {
            vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, kib);
            vs_host::MemoryFile file;
            vs_host::InitMemoryFile(&file, letter.data(), letter.size());
            sink.total = sink.used = 0;
            benchmark::DoNotOptimize(ConvertOnce(*api, &file.ops, routines, &sink));
        };
    };
    const double perByte = 1e9 / static_cast<double>(letter.size());
    for (const uint32_t kib : {2u, 64u, 1024u}) {
        std::vector<std::function<void()>> runs = {floor, conversion(&Module(), kib)};
        if (other != nullptr) runs.push_back(conversion(other, kib));
        for (const auto &run : runs) run();  // untimed: caches, predictors, the sink's pages
        std::vector<std::vector<double>> seconds(runs.size());
        for (int round = 0; round < rounds; ++round) {
            for (size_t k = 0; k < runs.size(); ++k) {
                const size_t which = (k + static_cast<size_t>(round)) % runs.size();
                seconds[which].push_back(SecondsOf(runs[which]));
            }
        }
        const Spread mine = SpreadOf(Ratios(seconds[1], seconds[0]));
        std::printf("%-10s %5u KiB %8.3f %8.3f %8.3f  %5.3f-%5.3f", letterName, kib,
                    Median(seconds[0]) * perByte, Median(seconds[1]) * perByte, mine.median,
                    mine.min, mine.max);
        if (other != nullptr) {
            const Spread theirs = SpreadOf(Ratios(seconds[2], seconds[0]));
            const Spread versus = SpreadOf(Ratios(seconds[2], seconds[1]));
            std::printf(" %8.3f %8.3f  %5.3f-%5.3f %8.3f", Median(seconds[2]) * perByte,
                        theirs.median, theirs.min, theirs.max, versus.median);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// The options of the comparison, after the benchmark library took its own.
struct Options {
    size_t mib = 16;
    int rounds = 21;
    const char *other = nullptr;
    // Where the So routines lie.  One place a process: a call site that has
    // seen routines in both places is predicted worse for a while after.
    const Routines *routines = nullptr;
};

Options ParseOptions(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--mib=", 0) == 0) {
            o.mib = std::strtoul(arg.c_str() + 6, nullptr, 10);
        } else if (arg.rfind("--rounds=", 0) == 0) {
            o.rounds = std::atoi(arg.c_str() + 9);
        } else if (arg.rfind("--other=", 0) == 0) {
            o.other = argv[i] + 8;
        } else if (arg == "--routines=executable") {
            o.routines = &ExecutableRoutines();
        } else if (arg == "--routines=library") {
            o.routines = &LibraryRoutines();
        } else {
            std::fprintf(stderr,
                         "usage: conversion_bench [--mib=N] [--rounds=N] [--other=MODULE.so] "
                         "[--routines=executable|library] [--benchmark_...]\n");
            std::exit(2);
        }
    }
    if (o.mib == 0 || o.rounds <= 0) {
        std::fprintf(stderr, "conversion_bench: --mib and --rounds must be positive\n");
        std::exit(2);
    }
    if (o.routines == nullptr) o.routines = &ExecutableRoutines();
    return o;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const Options options = ParseOptions(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // --other: another build of the module, measured in the same rounds.
    Api other{};
    if (options.other != nullptr) other = Load(options.other);
    std::printf("\nConversion of a %zu MiB letter in %d rounds a buffer size (%u CPUs):\n",
                options.mib, options.rounds, std::thread::hardware_concurrency());
    std::printf(
        "ns per byte, medians over the rounds; ratios taken within each round, their\n"
        "median and range.  The floor loop runs from a loaded library, as the module\n"
        "does; the So routines both call lie in %s.\n",
        options.routines->where);
    std::printf("%-10s %9s %8s %8s %8s %11s", "letter", "buffer", "floor", "module", "mod/flr",
                "range");
    if (options.other != nullptr)
        std::printf(" %8s %8s %11s %8s", "other", "oth/flr", "range", "oth/mod");
    std::printf("\n");
    const std::string typical = vs_bench::MakeTypicalLetter(options.mib << 20);
    CompareOnLetter("typical", typical, *options.routines, options.other ? &other : nullptr,
                    options.rounds);
    const std::string synthetic = vs_bench::MakeLetter(options.mib << 20);
    CompareOnLetter("synthetic", synthetic, *options.routines, options.other ? &other : nullptr,
                    options.rounds);
    return 0;
}
