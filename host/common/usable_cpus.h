// The CPUs this process may run on, as nproc counts them: a taskset, a
// cpuset or a job's affinity leaves fewer than the machine has.  pcl2txt
// sizes its pool by it, the host library its pieces.  One implementation
// per system (usable_cpus_posix.cpp, usable_cpus_windows.cpp).
#pragma once

namespace vs_host {

// At least 1.
unsigned UsableCpus();

}  // namespace vs_host
