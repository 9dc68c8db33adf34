// The descriptor sink on Windows, which has no SIGPIPE: a write to a closed
// pipe just fails.
#include "full_io.h"
#include "sinks.h"

namespace vs_host_library {

int DescriptorSink::Put(const char *data, size_t n) { return vs_host::WriteAll(fd_, data, n); }

}  // namespace vs_host_library
