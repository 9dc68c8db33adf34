// libFuzzer entry: every input is a host plan and a file (see
// document_driver.h).
#include <cstddef>
#include <cstdint>

#include "document_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vs_fuzz::RunDocument(data, size);
    return 0;
}
