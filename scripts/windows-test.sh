#!/usr/bin/env bash
# The Windows build: configures, builds and tests the windows preset in
# build-windows/ with mingw-w64, the tests under wine, then sets the names
# vs_pcl.dll exports beside those of the native module and fails if they
# differ.  Each check is a function of its own, run in turn below.
# Usage: scripts/windows-test.sh NATIVE_BUILD   (a finished native build,
# e.g. build-dev, whose libvs_pcl.so is the reference)
# VS_PCL_JOBS: parallel jobs (default: the number of CPUs).
set -euo pipefail
native=${1:?usage: $0 NATIVE_BUILD}
native=$(cd "$native" && pwd)
cd "$(dirname "$0")/.."
jobs=${VS_PCL_JOBS:-$(nproc)}
build=build-windows

# A hung test under wine fails after this long rather than stalling the run.
build_and_test() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  ctest --preset windows -j "$jobs" --timeout 900
}

# The module's exports: the DLL's export table and the native module's
# defined dynamic symbols, one name a line, sorted.
dll_exports() {
  x86_64-w64-mingw32-objdump -p "$1" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort
}
elf_exports() { nm -D --defined-only "$1" | awk '{print $NF}' | sort; }

same_exports() {
  local dll=$build/vs_pcl.dll so=$native/libvs_pcl.so
  printf '%-34s %s\n' "$so" "$dll"
  if ! diff --side-by-side --width=70 <(elf_exports "$so") <(dll_exports "$dll"); then
    echo "vs_pcl.dll does not export exactly the names libvs_pcl.so exports" >&2
    return 1
  fi
  echo "the same $(elf_exports "$so" | wc -l) names"
}

scripts/deps.sh --windows
build_and_test
same_exports
