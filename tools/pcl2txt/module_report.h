// --info and --version: what the loaded module says of itself.
#pragma once

#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

// Each writes to standard output; the exit status, 2 when the write failed.
int PrintInfo(const vs_pcl_converter *converter);
int PrintVersion(const vs_pcl_converter *converter);

}  // namespace pcl2txt
