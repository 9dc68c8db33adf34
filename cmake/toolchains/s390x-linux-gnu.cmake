# IBM Z, 64-bit and big-endian: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(VS_PCL_TARGET_TRIPLE s390x-linux-gnu)
set(VS_PCL_TARGET_PROCESSOR s390x)
set(VS_PCL_TARGET_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
