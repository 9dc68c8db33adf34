// The option query of the executables that host the module themselves: it
// answers from the option store.  Their memory handles are
// memory_handles.cpp's.
#include <cstring>

#include "option_store.h"

extern "C" int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size) {
    uint32_t found = 0;
    if (*size < sizeof found || !vs_host::FindGlobalOption(option, &found)) return 1;
    std::memcpy(value, &found, sizeof found);
    return 0;
}
