// An archive member's path as pcl2txt writes it below a -d folder.
#pragma once

#include <string>

namespace pcl2txt {

// The member's path with "./" and empty parts gone; empty, with the
// reason, for one that is absolute or climbs with "..".
std::string SafePath(const char *raw, const char **reason);

}  // namespace pcl2txt
