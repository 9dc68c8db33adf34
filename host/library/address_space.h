// Whether the process may map only so much (ulimit -v): pieces then run on
// at most two threads.  One implementation per system
// (address_space_posix.cpp, address_space_windows.cpp).
#pragma once

namespace vs_host_library {

bool AddressSpaceLimited();

}  // namespace vs_host_library
