#!/usr/bin/env bash
# The Windows zip: vs_pcl.dll, vs_pcl_host.dll and pcl2txt.exe from a
# finished windows build, with the README and the LICENSE, in
# vs_pcl-VERSION-windows-x86_64.zip in that build folder.  Before it is
# made, each program is checked to import only Windows' own DLLs and ours
# (the mingw runtime is linked in); after, the zip is unpacked into a folder
# of its own and its pcl2txt.exe, run under wine, must convert the sample
# letter as the golden says.
# Usage: scripts/windows-zip.sh [BUILD_DIR]   (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-windows}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=vs_pcl-$version-windows-x86_64
programs=(vs_pcl.dll vs_pcl_host.dll pcl2txt.exe)
# Every Windows has these; anything else would have to ship in the zip.
system_dlls='^(KERNEL32|msvcrt|SHELL32|bcrypt|USER32|ADVAPI32)\.dll$'

only_system_imports() {
  local program dll bad=0
  for program in "${programs[@]}"; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$build/$program" | awk '/DLL Name:/ {print $3}'); do
      if ! [[ $dll =~ $system_dlls ]] && ! printf '%s\n' "${programs[@]}" | grep -qxF "$dll"; then
        echo "$program imports $dll, which a plain Windows lacks" >&2
        bad=1
      fi
    done
  done
  return "$bad"
}

make_zip() {
  local stage
  stage=$(mktemp -d)
  mkdir "$stage/$name"
  for program in "${programs[@]}"; do cp "$build/$program" "$stage/$name/"; done
  cp README.md LICENSE "$stage/$name/"
  rm -f "$build/$name.zip"
  (cd "$stage" && cmake -E tar cf "$build/$name.zip" --format=zip "$name")
  rm -rf "$stage"
}

# From a folder that holds nothing but the zip's files: the module is
# found beside the host library, and nothing of the build is needed.
unpacked_zip_converts() {
  local there
  there=$(mktemp -d)
  (cd "$there" && cmake -E tar xf "$build/$name.zip")
  cp examples/letter.pcl "$there/"
  (cd "$there" && env WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
    /usr/lib/wine/wine64 "$name/pcl2txt.exe" letter.pcl) >"$there/letter.txt"
  if ! cmp "$there/letter.txt" tests/fixtures/golden/letter.txt; then
    echo "the unpacked zip's pcl2txt.exe did not convert the sample letter" >&2
    return 1
  fi
  rm -rf "$there"
}

only_system_imports
make_zip
unpacked_zip_converts
unzip -l "$build/$name.zip" 2>/dev/null || echo "$build/$name.zip"
