/* What the C compiler makes of vs_pcl_host.h, one "name value" line each,
 * for tests/abi.rs to compare with src/sys.rs: the sizes, alignments and
 * field offsets of the types the crate declares, and the constants'
 * values. */
#include <stdalign.h>
#include <stddef.h>
#include <stdio.h>

#include "vs_pcl/vs_pcl_host.h"

#define LAYOUT(type) \
    printf("size %s %zu\nalign %s %zu\n", #type, sizeof(type), #type, alignof(type))
#define OFFSET(type, field) printf("offset %s.%s %zu\n", #type, #field, offsetof(type, field))
#define VALUE(name) printf("value %s %lld\n", #name, (long long)(name))

int main(void) {
    LAYOUT(vs_pcl_result);
    LAYOUT(vs_pcl_source_kind);
    LAYOUT(vs_pcl_write_fn);
    LAYOUT(vs_pcl_source);
    OFFSET(vs_pcl_source, kind);
    OFFSET(vs_pcl_source, path);
    OFFSET(vs_pcl_source, fd);
    OFFSET(vs_pcl_source, data);
    OFFSET(vs_pcl_source, size);
    OFFSET(vs_pcl_source, file);

    VALUE(VS_PCL_OK);
    VALUE(VS_PCL_NOT_LETTER);
    VALUE(VS_PCL_IO_ERROR);
    VALUE(VS_PCL_NO_MEMORY);
    VALUE(VS_PCL_MODULE_ERROR);
    VALUE(VS_PCL_INVALID_ARGUMENT);
    VALUE(VS_PCL_STOPPED);
    VALUE(VS_PCL_PRIMARY(VS_PCL_IO_ERROR_OUTPUT));
    VALUE(VS_PCL_NOT_LETTER_LOOSE_HEADER);
    VALUE(VS_PCL_IO_ERROR_OPEN);
    VALUE(VS_PCL_IO_ERROR_READ);
    VALUE(VS_PCL_IO_ERROR_SPOOL);
    VALUE(VS_PCL_IO_ERROR_WRITE);
    VALUE(VS_PCL_IO_ERROR_OUTPUT);
    VALUE(VS_PCL_INVALID_ARGUMENT_SAME_FILE);
    VALUE(VS_PCL_STOPPED_INTERRUPT);
    VALUE(VS_PCL_DEFAULT_BUFFER_KIB);
    VALUE(VS_PCL_SOURCE_PATH);
    VALUE(VS_PCL_SOURCE_FD);
    VALUE(VS_PCL_SOURCE_MEMORY);
    VALUE(VS_PCL_SOURCE_HOST_FILE);
    return 0;
}
