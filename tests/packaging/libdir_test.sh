#!/usr/bin/env bash
# An installation whose library folder is not lib/ (as on a Debian /usr,
# lib/x86_64-linux-gnu): the installed pcl2txt still finds the module with
# no setting, and the pkg-config and CMake files point at it.
# Usage: libdir_test.sh SOURCE_DIR
# For a target other than this machine: VS_PCL_TOOLCHAIN_FILE builds for it
# and VS_PCL_EMULATOR runs its programs.
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/support/steps.sh"
libdir=lib/x86_64-test-gnu prefix=$work/prefix
read -ra emulator <<<"${VS_PCL_EMULATOR:-}"
toolchain=()
[ -z "${VS_PCL_TOOLCHAIN_FILE:-}" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$VS_PCL_TOOLCHAIN_FILE")

step "configure with libdir $libdir" cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_LIBDIR=$libdir -DVS_PCL_TESTS=OFF -DVS_PCL_BENCH=OFF "${toolchain[@]}"
step "build" cmake --build "$work/build" --target pcl2txt vs_pcl vs_pcl_host
step "install" cmake --install "$work/build" --prefix "$prefix"
check "the module in its folder under the library folder" -f "$prefix/$libdir/vs_pcl/libvs_pcl.so"
check "no module in lib/" ! -e "$prefix/lib/libvs_pcl.so"

step "installed pcl2txt, no setting" env -u VS_PCL_MODULE "${emulator[@]}" "$prefix/bin/pcl2txt" \
  -o "$work/text" "$src/examples/letter.pcl"
same_file "installed pcl2txt's text" "$work/text" "$src/tests/fixtures/golden/letter.txt"
step "pkg-config's module" env PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --variable=module vs_pcl
module=$(cat "$work/step.log")
check "pkg-config's module is $prefix/$libdir/vs_pcl/libvs_pcl.so, not $module" "$module" = "$prefix/$libdir/vs_pcl/libvs_pcl.so"
mkdir "$work/consumer"
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(c NONE)' 'find_package(vs_pcl REQUIRED)' \
  'message(STATUS "module=${VS_PCL_MODULE}")' >"$work/consumer/CMakeLists.txt"
step "find_package(vs_pcl)" cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja \
  -Dvs_pcl_DIR="$prefix/$libdir/cmake/vs_pcl"
module=$(sed -n 's/^-- module=//p' "$work/step.log")
check "the CMake package's module is $prefix/$libdir/vs_pcl/libvs_pcl.so, not $module" \
  "$(realpath "$module")" = "$prefix/$libdir/vs_pcl/libvs_pcl.so"
echo "installed with libdir $libdir: pcl2txt, pkg-config and the CMake package find the module"
