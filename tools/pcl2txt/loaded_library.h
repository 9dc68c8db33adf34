// The libraries pcl2txt loads only when a run needs them (libarchive for
// an archive, nettle for a manifest), each call found by its name: linked
// in, they and what they link would cost every run their loading.
#pragma once

#include <cstddef>
#include <string>

namespace pcl2txt {

// A call to find: its name, and the function pointer it goes to.
struct LoadedCall {
    const char *name;
    void *to;
};

// Loads `soname` and fills in every call; false, with the reason, when
// the library or one of the calls is missing.
bool LoadCalls(const char *soname, const LoadedCall *calls, size_t count, std::string *failure);

}  // namespace pcl2txt
