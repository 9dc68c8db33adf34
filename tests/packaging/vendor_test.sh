#!/usr/bin/env bash
# libvs_pcl taken into a parent project's build, once through
# add_subdirectory and once through FetchContent: the parent's program on
# vs_pcl::host finds the module with no setting and converts the letter.
# Usage: vendor_test.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/support/steps.sh"
for way in add_subdirectory FetchContent; do
  step "$way: configure" cmake -S "$src/tests/packaging/parent" -B "$work/$way" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DVS_PCL_SOURCE="$src" -DVS_PCL_WAY=$way
  step "$way: build" cmake --build "$work/$way"
  step "$way: convert" sh -c '"$1" "$2" >"$3"' - "$work/$way/parent_host" "$src/examples/letter.pcl" "$work/$way.txt"
  same_file "$way: the parent's text" "$work/$way.txt" "$src/tests/fixtures/golden/letter.txt"
done
echo "vendored: add_subdirectory and FetchContent build and convert"
