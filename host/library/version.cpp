// The library's answer to which version of it is loaded.
#include "vs_pcl/vs_pcl_host.h"

const char *vs_pcl_host_version(void) { return VS_PCL_HOST_VERSION; }
