// Benchmarks of the module through the real libvs_pcl.so: conversion
// throughput beside the floor (the same bytes and callback with no module),
// recognition cost against file size, and host file calls per MiB.
// Ratios are printed after the run, from the figures of that same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "host.h"
#include "host_files.h"
#include "letter_gen.h"
#include "module_loader.h"

namespace {

const vs_host::ModuleApi &Module() {
    static vs_host::ModuleApi api = [] {
        // $VS_PCL_MODULE compares another build of the module in the same run.
        const char *path = std::getenv("VS_PCL_MODULE");
        vs_host::ModuleApi loaded;
        std::string error;
        if (!vs_host::OpenModule(path && *path ? path : VS_PCL_MODULE_PATH, &loaded, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return loaded;
    }();
    return api;
}

const std::string &Letter(size_t mib) {
    static std::map<size_t, std::string> letters;
    auto found = letters.find(mib);
    if (found == letters.end()) found = letters.emplace(mib, vs_bench::MakeLetter(mib << 20)).first;
    return found->second;
}

// The host's character routine: appends to a 64 KiB output buffer.
struct Sink {
    uint64_t total = 0;
    uint32_t used = 0;
    unsigned char buffer[64 * 1024];
};

void AppendChar(int32_t ch, uintptr_t user1, uintptr_t) {
    Sink *s = reinterpret_cast<Sink *>(user1);
    s->buffer[s->used++] = static_cast<unsigned char>(ch);
    if (s->used == sizeof s->buffer) {
        s->total += s->used;
        s->used = 0;
    }
}

int32_t GoOn(int32_t, int32_t, uintptr_t, uintptr_t) { return 0; }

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

// One whole document; returns the characters delivered.
uint64_t ConvertOnce(VwHostFile *file, Sink *sink) {
    const vs_host::ModuleApi &m = Module();
    VwProc *proc = m.allocProc();
    VwStream *stream = nullptr;
    m.localUp(file, &stream, proc);
    m.setSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&AppendChar), proc);
    m.setSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&GoOn), proc);
    m.setUser(reinterpret_cast<uintptr_t>(sink), 0, proc);
    char info[64];
    if (m.open(stream, 0, nullptr, info, proc) == VW_OPEN_LETTER) m.read(stream, proc);
    VwHostFile *back;
    m.localDown(stream, &back);
    m.freeProc(proc);
    return sink->total + sink->used;
}

void BM_Module(benchmark::State &state) {
    const std::string &letter = Letter(static_cast<size_t>(state.range(0)));
    vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, static_cast<uint32_t>(state.range(1)));
    static Sink sink;
    for (auto _ : state) {
        vs_host::MemoryFile file;
        vs_host::InitMemoryFile(&file, letter.data(), letter.size());
        sink.total = sink.used = 0;
        benchmark::DoNotOptimize(ConvertOnce(&file.ops, &sink));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * letter.size()));
}

// The floor: the same bytes, control bytes dropped, the same routine called
// through a pointer read from a record at every call; no module.
struct FloorRecord {
    VwSoCharRtn rtn;
    uintptr_t user1, user2;
};

__attribute__((noinline)) void FloorLoop(const unsigned char *p, size_t n, const FloorRecord *rec) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b >= 32) rec->rtn(b, rec->user1, rec->user2);
    }
}

void BM_Floor(benchmark::State &state) {
    const std::string &letter = Letter(static_cast<size_t>(state.range(0)));
    static Sink sink;
    FloorRecord rec{&AppendChar, reinterpret_cast<uintptr_t>(&sink), 0};
    for (auto _ : state) {
        sink.total = sink.used = 0;
        FloorLoop(reinterpret_cast<const unsigned char *>(letter.data()), letter.size(), &rec);
        benchmark::DoNotOptimize(sink.total + sink.used);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * letter.size()));
}

void BM_HostCalls(benchmark::State &state) {
    const std::string &letter = Letter(1);
    const uint32_t kib = static_cast<uint32_t>(state.range(0));
    vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, kib);
    static Sink sink;
    CountingFile file;
    for (auto _ : state) {
        InitCountingFile(&file, letter);
        sink.total = sink.used = 0;
        ConvertOnce(&file.ops, &sink);
    }
    state.counters["calls_per_MiB"] = static_cast<double>(file.calls);
    state.counters["refills"] = static_cast<double>(file.reads);
    state.counters["open_seeks"] = static_cast<double>(file.callsBeforeFirstRefill);
    state.counters["calls_per_refill"] =
        static_cast<double>(file.calls - file.callsBeforeFirstRefill) / static_cast<double>(file.reads);
}

// Recognition on a letter whose header starts a file of the given size.
void BM_Recognition(benchmark::State &state) {
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    const char *dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string path = std::string(dir) + "/vs_pcl_bench_XXXXXX";
    const int fd = mkstemp(path.data());
    const char header[] = ";42,\nDear Sir\n";
    if (fd < 0 || write(fd, header, sizeof header - 1) < 0 ||
        ftruncate(fd, static_cast<off_t>(size)) != 0) {
        state.SkipWithError("cannot make the file");
        return;
    }
    unlink(path.c_str());
    vs_host::ClearGlobalOption(VW_OPTION_BUFFER_KIB);
    const vs_host::ModuleApi &m = Module();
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

// Medians of repetitions: the ratios compare like with like on a busy machine.
BENCHMARK(BM_Floor)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Module)->ArgsProduct({{1, 64}, {2, 64, 1024}})->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HostCalls)->Arg(2)->Arg(64)->Arg(1024)->Iterations(1);
BENCHMARK(BM_Recognition)->Arg(1024)->Arg(int64_t{1} << 30)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if ((median || single) && run.iterations > 0)
                seconds_[run.run_name.function_name + "/" + run.run_name.args] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nConversion, module / floor (same bytes, same So routine 1):\n");
        std::printf("%-8s %-8s %12s %12s %8s\n", "body", "buffer", "module ns/B", "floor ns/B", "ratio");
        for (const int mib : {1, 64}) {
            const double floor = Seconds("BM_Floor/" + std::to_string(mib));
            for (const int kib : {2, 64, 1024}) {
                const double module =
                    Seconds("BM_Module/" + std::to_string(mib) + "/" + std::to_string(kib));
                if (floor <= 0 || module <= 0) continue;
                const double bytes = static_cast<double>(size_t(mib) << 20);
                std::printf("%-8s %-8s %12.3f %12.3f %8.3f\n", (std::to_string(mib) + " MiB").c_str(),
                            (std::to_string(kib) + " KiB").c_str(), module * 1e9 / bytes,
                            floor * 1e9 / bytes, module / floor);
            }
        }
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

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
