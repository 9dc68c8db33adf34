// --info and --version: what the loaded module says of itself.
#pragma once

#include "module_api.h"

namespace pcl2txt {

// Each writes to standard output; the exit status, 2 when the write failed.
int PrintInfo(const ModuleApi &api);
int PrintVersion(const ModuleApi &api);

// Writes text to standard output; the exit status, as above.
int PrintText(const char *text);

}  // namespace pcl2txt
