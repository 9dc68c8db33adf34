# 32-bit x86, little-endian: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
set(VS_PCL_TARGET_TRIPLE i686-linux-gnu)
set(VS_PCL_TARGET_PROCESSOR i686)
set(VS_PCL_TARGET_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
