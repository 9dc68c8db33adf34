# 64-bit ARM, little-endian: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(VS_PCL_TARGET_TRIPLE aarch64-linux-gnu)
set(VS_PCL_TARGET_PROCESSOR aarch64)
set(VS_PCL_TARGET_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
