// The address space limit on Windows: none.  A job's memory limit counts
// committed memory, which the pieces' threads add little to.
#include "address_space.h"

namespace vs_host_library {

bool AddressSpaceLimited() { return false; }

}  // namespace vs_host_library
