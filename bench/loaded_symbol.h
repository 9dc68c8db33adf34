// A name from a library the benchmarks load the way a host loads the
// module, so that its code is mapped beside the module's.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace vs_bench {

// The address of name in library; exits with the loader's message if either
// is missing.
inline void *LoadedSymbol(const char *library, const char *name) {
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    void *symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (symbol == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(1);
    }
    return symbol;
}

}  // namespace vs_bench
