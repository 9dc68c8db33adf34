// The address space limit on POSIX: RLIMIT_AS.
#include <sys/resource.h>

#include "address_space.h"

namespace vs_host_library {

bool AddressSpaceLimited() {
    struct rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace vs_host_library
