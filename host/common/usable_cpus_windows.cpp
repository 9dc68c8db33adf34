// The usable CPUs on Windows: the process's affinity mask (its processor
// group's CPUs, at most 64).
#include <windows.h>

#include <thread>

#include "usable_cpus.h"

namespace vs_host {

unsigned UsableCpus() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        unsigned count = 0;
        for (DWORD_PTR bits = process; bits != 0; bits &= bits - 1) ++count;
        return count;
    }
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

}  // namespace vs_host
