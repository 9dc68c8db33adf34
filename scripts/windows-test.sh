#!/usr/bin/env bash
# The Windows build: configures, builds and tests the windows preset in
# build-windows/ with mingw-w64, the tests under wine (the module's and
# pcl2txt.exe's main cases), sets the names vs_pcl.dll and vs_pcl_host.dll
# export beside those of the native libraries and fails if they differ,
# checks what vs_pcl.dll imports, then makes the zip
# (scripts/windows-zip.sh).  Each check is a function of its own, run in
# turn below.
# Usage: scripts/windows-test.sh NATIVE_BUILD   (a finished native build,
# e.g. build-dev, whose libvs_pcl.so and libvs_pcl_host.so.1 are the
# reference)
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

# A library's exports: the DLL's export table and the native library's
# defined dynamic symbols (without their version, and not the version
# node itself), one name a line, sorted.
dll_exports() {
  x86_64-w64-mingw32-objdump -p "$1" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort
}
elf_exports() { nm -D --defined-only "$1" | awk '$2 != "A" {sub(/@.*/, "", $NF); print $NF}' | sort; }

# same_exports DLL SO: the DLL of the build against the native library.
same_exports() {
  local dll=$build/$1 so=$native/$2
  printf '%-34s %s\n' "$so" "$dll"
  if ! diff --side-by-side --width=70 <(elf_exports "$so") <(dll_exports "$dll"); then
    echo "$1 does not export exactly the names $2 exports" >&2
    return 1
  fi
  echo "the same $(elf_exports "$so" | wc -l) names"
}

# The DLL needs only Windows' own DLLs (the compiler's runtime is linked
# in) and vs_pcl_host.dll, from which it takes the five host functions of
# the build's one list of them.
own_imports() {
  local dll=$build/vs_pcl.dll
  local imports
  imports=$(x86_64-w64-mingw32-objdump -p "$dll" |
    awk '/DLL Name:/ {from = $3; next} from && /^\t[0-9a-f]+\t +[0-9]+ / {print from, $3}')
  local other
  other=$(awk '$1 != "KERNEL32.dll" && $1 != "msvcrt.dll" && $1 != "vs_pcl_host.dll" {print $1}' \
    <<<"$imports" | sort -u)
  [ -z "$other" ] || { echo "vs_pcl.dll imports from DLLs Windows lacks: $other" >&2; return 1; }
  if ! diff <(awk '$1 == "vs_pcl_host.dll" {print $2}' <<<"$imports" | sort) \
    <(sed -n 's/^[[:space:]]\{1,\}//p' "$build/host_functions.def" | sort); then
    echo "vs_pcl.dll does not import exactly the host functions from vs_pcl_host.dll" >&2
    return 1
  fi
  echo "vs_pcl.dll imports from: $(awk '{print $1}' <<<"$imports" | sort -u | tr '\n' ' ')"
}

scripts/deps.sh --windows
build_and_test
same_exports vs_pcl.dll libvs_pcl.so
same_exports vs_pcl_host.dll libvs_pcl_host.so.1
own_imports
scripts/windows-zip.sh "$build"
