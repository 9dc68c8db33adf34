# Shared by the per-target toolchain files: Debian's cross compiler for
# VS_PCL_TARGET_TRIPLE, its sysroot, and qemu-user to run what is built,
# so that ctest runs the target's tests unchanged on the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VS_PCL_TARGET_PROCESSOR})

set(CMAKE_C_COMPILER ${VS_PCL_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VS_PCL_TARGET_TRIPLE}-g++)

# The target's C library lives in Debian's multiarch cross sysroot.
set(VS_PCL_TARGET_SYSROOT /usr/${VS_PCL_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${VS_PCL_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L makes the emulator load the target's dynamic loader from the sysroot.
# The loader still reads the build machine's library cache, which on an
# x86-64 machine with 32-bit libraries installed names /lib32's C library,
# a build other than the sysroot's loader expects (threads then hang):
# the library path sends it to the sysroot's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VS_PCL_TARGET_QEMU} -L ${VS_PCL_TARGET_SYSROOT}
  -E LD_LIBRARY_PATH=${VS_PCL_TARGET_SYSROOT}/lib)
