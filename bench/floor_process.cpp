// floor_process FILE: a whole process that does only what any conversion
// of FILE must: read it in 64 KiB blocks, make the floor's calls from a
// loaded library into the appending routines (from a loaded library too,
// as pcl2txt's are beside the module), and write the text to standard
// output.  No module, no line state, no code page: beside pcl2txt and
// iconv in bench/compare.sh it shows how much of a conversion's time the
// per-character calls alone take on this machine.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bench_routines.h"
#include "floor_loop.h"
#include "loaded_symbol.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor_process FILE\n");
        return 2;
    }
    const auto floorLoop = reinterpret_cast<vs_bench::FloorLoopFn>(
        vs_bench::LoadedSymbol(VS_PCL_FLOOR_PATH, "VsBenchFloorLoop"));
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "floor_process: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    static VsBenchSink sink;
    sink.fd = STDOUT_FILENO;
    const vs_bench::FloorRecord record{reinterpret_cast<VwSoCharRtn>(vs_bench::LoadedSymbol(
                                           VS_PCL_ROUTINES_PATH, "VsBenchAppendChar")),
                                       reinterpret_cast<VwSoBreakRtn>(vs_bench::LoadedSymbol(
                                           VS_PCL_ROUTINES_PATH, "VsBenchEndLine")),
                                       reinterpret_cast<uintptr_t>(&sink), 0};
    static unsigned char block[64 * 1024];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0 && !sink.failed)
        floorLoop(block, static_cast<size_t>(n), &record);
    const int readError = n < 0 ? errno : 0;
    VsBenchFlush(&sink);
    if (readError != 0) {
        std::fprintf(stderr, "floor_process: %s: %s\n", argv[1], std::strerror(readError));
        return 1;
    }
    if (sink.failed) {
        std::fprintf(stderr, "floor_process: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
