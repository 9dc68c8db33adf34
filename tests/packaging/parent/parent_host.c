/* A host with a global of its own named version, as a host may have, that
 * includes the library's header, checks the version it was built against
 * is the one loaded, and converts the letter it is given. */
#include <stdio.h>
#include <string.h>
#include <vs_pcl/vs_pcl_host.h>

int version = VS_PCL_HOST_VERSION_MAJOR;

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    if (strcmp(vs_pcl_host_version(), VS_PCL_HOST_VERSION) != 0 || version != 1) {
        fprintf(stderr, "parent_host: built against %s, loaded %s\n", VS_PCL_HOST_VERSION,
                vs_pcl_host_version());
        return 1;
    }
    vs_pcl_converter *converter;
    int result = vs_pcl_open(NULL, &converter);
    if (result == VS_PCL_OK) {
        vs_pcl_source source = {.kind = VS_PCL_SOURCE_PATH, .path = argv[1]};
        result = vs_pcl_convert_to_fd(converter, &source, 1);
    }
    if (result != VS_PCL_OK) fprintf(stderr, "parent_host: %s\n", vs_pcl_message(converter));
    vs_pcl_close(converter);
    return result == VS_PCL_OK ? 0 : 1;
}
