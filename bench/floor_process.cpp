// floor_process FILE: a whole process that does only what any conversion
// of FILE must: read it in 64 KiB blocks, make the floor's calls from a
// loaded library into an appending character routine (in a library of its
// own, see floor_sink.h), and write the text to standard output.  No
// module, no line state, no code page: beside pcl2txt and iconv in
// bench/compare.sh it shows how much of a conversion's time the
// per-character calls alone take on this machine.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "floor_loop.h"
#include "floor_sink.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor_process FILE\n");
        return 2;
    }
    void *library = dlopen(VS_PCL_FLOOR_PATH, RTLD_NOW | RTLD_LOCAL);
    void *symbol = library != nullptr ? dlsym(library, "VsBenchFloorLoop") : nullptr;
    if (symbol == nullptr) {
        std::fprintf(stderr, "floor_process: %s\n", dlerror());
        return 1;
    }
    const auto floorLoop = reinterpret_cast<vs_bench::FloorLoopFn>(symbol);
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    static vs_bench::Sink sink;
    const vs_bench::FloorRecord record{&vs_bench::SinkChar, &vs_bench::SinkEndLine,
                                       reinterpret_cast<uintptr_t>(&sink), 0};
    static unsigned char block[64 * 1024];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0 && !sink.failed)
        floorLoop(block, static_cast<size_t>(n), &record);
    vs_bench::SinkFlush(&sink);
    if (n < 0 || sink.failed) {
        std::perror("floor_process");
        return 1;
    }
    return 0;
}
