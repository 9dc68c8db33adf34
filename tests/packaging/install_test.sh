#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as an adopter would:
# the installed pcl2txt with no setting, and the minimal C host built once
# with pkg-config and once with find_package.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
# For a target other than this machine: VS_PCL_EMULATOR runs its programs,
# VS_PCL_CC is its C compiler and VS_PCL_TOOLCHAIN_FILE its CMake toolchain.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
prefix=$work/prefix
read -ra emulator <<<"${VS_PCL_EMULATOR:-}"
target() { "${emulator[@]}" "$@"; }
consumer_args=()
if [ -n "${VS_PCL_TOOLCHAIN_FILE:-}" ]; then
  # A cross toolchain searches its sysroot only: name the package folder.
  consumer_args=(-DCMAKE_TOOLCHAIN_FILE="$VS_PCL_TOOLCHAIN_FILE" -Dvs_pcl_DIR="$prefix/lib/cmake/vs_pcl")
fi

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/pcl2txt lib/libvs_pcl.so include/vs_pcl/vs_pcl.h lib/pkgconfig/vs_pcl.pc \
         lib/cmake/vs_pcl/vs_pclConfig.cmake share/man/man1/pcl2txt.1 share/man/man3/vs_pcl.3 \
         share/bash-completion/completions/pcl2txt share/doc/vs_pcl/LICENSE \
         share/doc/vs_pcl/examples/minimal_host.c; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# Debian's copyright and changelog files are the packages' alone.
[ ! -e "$prefix/share/doc/libvs-pcl" ]
[ ! -e "$prefix/share/doc/pcl2txt" ]

env -u VS_PCL_MODULE "${emulator[@]}" "$prefix/bin/pcl2txt" "$src/examples/letter.pcl" >"$work/text"
cmp "$work/text" "$src/tests/fixtures/golden/letter.txt"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# The paths name the prefix as installed, with no detour through lib/pkgconfig/../..
[ "$(echo $(pkg-config --cflags vs_pcl))" = "-I$prefix/include" ]  # echo: no trailing blank
[ "$(pkg-config --variable=module vs_pcl)" = "$prefix/lib/libvs_pcl.so" ]
"${VS_PCL_CC:-cc}" -std=c11 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags vs_pcl) \
   "$src/examples/minimal_host.c" -o "$work/minimal_host" $(pkg-config --libs vs_pcl)
target "$work/minimal_host" "$(pkg-config --variable=module vs_pcl)" "$src/examples/letter.pcl" >"$work/host"
cmp "$work/host" "$src/tests/fixtures/golden/letter.txt"

cmake -S "$src/tests/packaging/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLE_SOURCE="$src/examples/minimal_host.c" "${consumer_args[@]}" >/dev/null
cmake --build "$work/consumer" >/dev/null
target "$work/consumer/minimal_host" "$prefix/lib/libvs_pcl.so" "$src/examples/letter.pcl" >"$work/host2"
cmp "$work/host2" "$src/tests/fixtures/golden/letter.txt"
echo "install tree works: pcl2txt, pkg-config and find_package"
