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
. "$src/tests/support/steps.sh"
prefix=$work/prefix golden=$src/tests/fixtures/golden/letter.txt letter=$src/examples/letter.pcl
read -ra emulator <<<"${VS_PCL_EMULATOR:-}"
consumer_args=()
if [ -n "${VS_PCL_TOOLCHAIN_FILE:-}" ]; then
  # A cross toolchain searches its sysroot only: name the package folder.
  consumer_args=(-DCMAKE_TOOLCHAIN_FILE="$VS_PCL_TOOLCHAIN_FILE" -Dvs_pcl_DIR="$prefix/lib/cmake/vs_pcl")
fi

step "install" cmake --install "$build" --prefix "$prefix"
for f in bin/pcl2txt lib/vs_pcl/libvs_pcl.so include/vs_pcl/vs_pcl.h lib/pkgconfig/vs_pcl.pc \
         lib/cmake/vs_pcl/vs_pclConfig.cmake share/man/man1/pcl2txt.1 share/man/man3/vs_pcl.3 \
         share/bash-completion/completions/pcl2txt share/doc/vs_pcl/LICENSE \
         share/doc/vs_pcl/examples/minimal_host.c; do
  check "installed: $f" -e "$prefix/$f"
done
# Debian's copyright and changelog files are the packages' alone.
check "no Debian docs of libvs-pcl" ! -e "$prefix/share/doc/libvs-pcl"
check "no Debian docs of pcl2txt" ! -e "$prefix/share/doc/pcl2txt"

step "installed pcl2txt, no setting" env -u VS_PCL_MODULE "${emulator[@]}" "$prefix/bin/pcl2txt" \
  -o "$work/text" "$letter"
same_file "installed pcl2txt's text" "$work/text" "$golden"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# The paths name the prefix as installed, with no detour through lib/pkgconfig/../..
cflags=$(echo $(pkg-config --cflags vs_pcl))  # echo: no trailing blank
check "pkg-config --cflags is -I$prefix/include, not $cflags" "$cflags" = "-I$prefix/include"
module=$(pkg-config --variable=module vs_pcl)
check "pkg-config's module is $prefix/lib/vs_pcl/libvs_pcl.so, not $module" "$module" = "$prefix/lib/vs_pcl/libvs_pcl.so"
step "the minimal host with pkg-config" "${VS_PCL_CC:-cc}" -std=c11 -Wall -Wextra -Wpedantic -Werror \
  $(pkg-config --cflags vs_pcl) "$src/examples/minimal_host.c" -o "$work/minimal_host" $(pkg-config --libs vs_pcl)
step "the minimal host converts" sh -c '"$@" >"$0"' "$work/host" "${emulator[@]}" "$work/minimal_host" "$module" "$letter"
same_file "the minimal host's text" "$work/host" "$golden"

step "the minimal host with find_package: configure" cmake -S "$src/tests/packaging/consumer" \
  -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLE_SOURCE="$src/examples/minimal_host.c" "${consumer_args[@]}"
step "the minimal host with find_package: build" cmake --build "$work/consumer"
step "the find_package host converts" sh -c '"$@" >"$0"' "$work/host2" "${emulator[@]}" \
  "$work/consumer/minimal_host" "$prefix/lib/vs_pcl/libvs_pcl.so" "$letter"
same_file "the find_package host's text" "$work/host2" "$golden"
echo "install tree works: pcl2txt, pkg-config and find_package"
