// A letter through libvs_pcl_host's vs_pcl_convert_to_fd into standard
// output, with the jobs given: what a C host that streams a letter gets,
// for bench/clients.sh.
// Usage: convert_fd JOBS LETTER
#include <cstdio>
#include <cstdlib>

#include "vs_pcl/vs_pcl_host.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s JOBS LETTER\n", argv[0]);
        return 2;
    }
    vs_pcl_converter *converter = nullptr;
    int result = vs_pcl_open(nullptr, &converter);
    if (result == VS_PCL_OK)
        result =
            vs_pcl_set_jobs(converter, static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
    if (result == VS_PCL_OK) {
        vs_pcl_source source{};
        source.kind = VS_PCL_SOURCE_PATH;
        source.path = argv[2];
        result = vs_pcl_convert_to_fd(converter, &source, 1);
    }
    if (result != VS_PCL_OK) std::fprintf(stderr, "convert_fd: %s\n", vs_pcl_message(converter));
    vs_pcl_close(converter);
    return result == VS_PCL_OK ? 0 : 1;
}
