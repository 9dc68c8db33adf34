// What every system's output file shares: the check that an output is not
// the source, by the files' identities (file_system.h).
#include "output_file.h"

#include "file_system.h"

namespace vs_host_library {

bool IsSource(const std::string &path, const vs_pcl_source &source) {
    vs_host::FileStatus in, out;
    const bool known = source.kind == VS_PCL_SOURCE_PATH ? vs_host::StatusOf(source.path, &in)
                       : source.kind == VS_PCL_SOURCE_FD ? vs_host::StatusOfFd(source.fd, &in)
                                                         : false;
    return known && vs_host::StatusOf(path, &out) && in.SameFile(out);
}

}  // namespace vs_host_library
