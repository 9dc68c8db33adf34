/* convert.c - a letter's text on standard output through libvs_pcl_host.
 * Build: cc convert.c $(pkg-config --cflags --libs vs_pcl_host) -o convert
 * Run:   ./convert letter.pcl */
#include <stdio.h>
#include <vs_pcl/vs_pcl_host.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LETTER\n", argv[0]);
        return 2;
    }
    vs_pcl_converter *converter;
    int result = vs_pcl_open(NULL, &converter);
    if (result == VS_PCL_OK) {
        vs_pcl_source source = {.kind = VS_PCL_SOURCE_PATH, .path = argv[1]};
        result = vs_pcl_convert_to_fd(converter, &source, 1);
    }
    if (result != VS_PCL_OK)
        fprintf(stderr, "convert: %s: %s\n", argv[1], vs_pcl_message(converter));
    vs_pcl_close(converter);
    return result == VS_PCL_OK ? 0 : 1;
}
