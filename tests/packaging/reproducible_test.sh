#!/usr/bin/env bash
# Two builds of the module in different folders with the same
# SOURCE_DATE_EPOCH give identical files answering that date, with every
# compiler that is present.
# Usage: reproducible_test.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/support/steps.sh"
export SOURCE_DATE_EPOCH=1766540074  # Dec 24 2025 01:34:34 UTC

for cxx in g++ clang++; do
  command -v "$cxx" >/dev/null || { echo "$cxx: not installed, not tried"; continue; }
  cc=gcc; [ "$cxx" = clang++ ] && cc=clang
  for dir in a "b/deeper"; do
    step "$cxx: configure in $dir" cmake -S "$src" -B "$work/$cxx/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx \
      -DVS_PCL_TESTS=OFF -DVS_PCL_TOOLS=OFF -DVS_PCL_BENCH=OFF
    step "$cxx: build in $dir" cmake --build "$work/$cxx/$dir" --target vs_pcl
  done
  step "$cxx: the two modules are the same" cmp "$work/$cxx/a/libvs_pcl.so" "$work/$cxx/b/deeper/libvs_pcl.so"
  step "$cxx: the module's build date is SOURCE_DATE_EPOCH's" grep -qa "Dec 24 2025" "$work/$cxx/a/libvs_pcl.so"
  step "$cxx: the module's build time is SOURCE_DATE_EPOCH's" grep -qa "01:34:34" "$work/$cxx/a/libvs_pcl.so"
  if grep -qa "$work" "$work/$cxx/a/libvs_pcl.so"; then
    echo "$cxx: the build folder's path is in the module"
    exit 1
  fi
  echo "$cxx: reproducible"
done
