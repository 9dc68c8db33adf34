#!/usr/bin/env bash
# The Debian packages as a person installs them (run as root, changes the
# machine): apt-get install of the five .deb files, the installed pcl2txt on
# the sample, its manual page and completion, the example host and the
# example on libvs_pcl_host built against the installed headers, then
# removal, after which none of their files is left.  Also what Debian asks
# of the packages: the host library in the multiarch library folder and the
# module, a plugin, in its private folder below it; the runtime library's
# package named by its SONAME with a symbols file and ldconfig by trigger
# alone; compressed manual pages; no run path; a copyright and a changelog
# for each package; and pkg-config paths with no detour.
# Usage: package_test.sh DEB_DIR SOURCE_DIR (DEB_DIR: where scripts/debs.sh
# left the .deb files)
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
work=$(mktemp -d)
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
packages=(pcl2txt libvs-pcl libvs-pcl-dev libvs-pcl-host1 libvs-pcl-host-dev)
# A failed check still leaves the machine as it was.
trap 'echo "failed at line $LINENO: $BASH_COMMAND"' ERR
# set -e passes over a negated command: a check that something is absent
# fails through this.
never() { if "$@" >/dev/null 2>&1; then echo "failed: holds, and should not: $*"; exit 1; fi; }
trap 'dpkg -s "${packages[@]}" >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive \
  "${apt[@]}" purge "${packages[@]}" >/dev/null 2>&1; rm -rf "$work"' EXIT

debs=()
for p in "${packages[@]}"; do debs+=("$build/${p}_"*.deb); done
# What the packages hold that the machine does not have yet must go again.
for d in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$d" | tar -t; done | sed 's,^\./,/,; s,/$,,' |
  sort -u | while read -r f; do [ -e "$f" ] || echo "$f"; done >"$work/new"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "${debs[@]}" >/dev/null
for p in "${packages[@]}"; do dpkg -L "$p"; done | sort -u >"$work/files"
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# One check a line: set -e passes over a failure before the last && of a list.
grep -qx /usr/bin/pcl2txt "$work/files"
grep -qx "$libdir/vs_pcl/libvs_pcl.so" "$work/files"
never grep -qx "$libdir/libvs_pcl.so" "$work/files"
# Multi-Arch: same packages are named with their architecture.
arch=$(dpkg --print-architecture)
[ "$(dpkg -S "$libdir/libvs_pcl_host.so.1")" = "libvs-pcl-host1:$arch: $libdir/libvs_pcl_host.so.1" ]
[ "$(dpkg -S "$libdir/libvs_pcl_host.so")" = "libvs-pcl-host-dev:$arch: $libdir/libvs_pcl_host.so" ]
grep -qx "libvs_pcl_host 1 libvs-pcl-host1 (>= 1.0.0)" /var/lib/dpkg/info/libvs-pcl-host1*.shlibs
grep -qx ' vs_pcl_open@VS_PCL_HOST_1 1.0.0' /var/lib/dpkg/info/libvs-pcl-host1*.symbols
grep -qx 'activate-noawait ldconfig' /var/lib/dpkg/info/libvs-pcl-host1*.triggers
# ldconfig by the trigger alone, not by maintainer scripts as well.
never grep -qs ldconfig /var/lib/dpkg/info/libvs-pcl-host1*.postinst /var/lib/dpkg/info/libvs-pcl-host1*.postrm
grep -qx /usr/share/man/man1/pcl2txt.1.gz "$work/files"
grep -qx /usr/share/man/man3/vs_pcl.3.gz "$work/files"
grep -qx /usr/share/man/man3/vs_pcl_host.3.gz "$work/files"
# Found through the system's library folders, never by a run path; every
# relocation made at start (BIND_NOW).
never sh -c "readelf -d /usr/bin/pcl2txt $libdir/libvs_pcl_host.so.1 | grep -E 'RUNPATH|RPATH'"
readelf -d /usr/bin/pcl2txt | grep -q 'BIND_NOW'
for p in libvs-pcl libvs-pcl-dev libvs-pcl-host1 libvs-pcl-host-dev; do
  [ "$(dpkg-query -W -f='${Multi-Arch}' "$p")" = same ]
done
for p in "${packages[@]}"; do
  doc=/usr/share/doc/$p
  grep -qx "$doc/copyright" "$work/files"
  cmp "$doc/copyright" "$src/debian/copyright"
  zcat "$doc/changelog.gz" | cmp - "$src/debian/changelog"
  [ "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)" = \
    "$(dpkg-query -W -f='${Version}' "$p")" ]
done
[ "$(echo $(pkg-config --cflags --libs vs_pcl))" = "-ldl -Wl,--export-dynamic" ]  # -I/usr/include is implied
[ "$(pkg-config --variable=includedir vs_pcl)" = /usr/include ]
[ "$(pkg-config --variable=module vs_pcl)" = "$libdir/vs_pcl/libvs_pcl.so" ]

command -v pcl2txt | grep -qx /usr/bin/pcl2txt
# libarchive came with it, and loads.
pcl2txt --version | grep -q '^archives: libarchive'
(cd "$work" && env -u VS_PCL_MODULE pcl2txt /usr/share/doc/pcl2txt/examples/letter.pcl) >"$work/text"
cmp "$work/text" "$src/tests/fixtures/golden/letter.txt"
MANWIDTH=80 man pcl2txt >"$work/page1"
grep -q -- '--detect' "$work/page1"
MANWIDTH=80 man 3 vs_pcl >"$work/page3"
grep -q VwStreamOpen "$work/page3"
[ -r /usr/share/bash-completion/completions/pcl2txt ]

cc -std=c11 -Wall -Wextra -Werror /usr/share/doc/libvs-pcl-dev/examples/minimal_host.c \
  $(pkg-config --cflags --libs vs_pcl) -o "$work/minimal_host"
"$work/minimal_host" "$(pkg-config --variable=module vs_pcl)" "$src/examples/letter.pcl" >"$work/host"
cmp "$work/host" "$src/tests/fixtures/golden/letter.txt"
cc -std=c11 -Wall -Wextra -Werror /usr/share/doc/libvs-pcl-host-dev/examples/convert.c \
  $(pkg-config --cflags --libs vs_pcl_host) -o "$work/convert"
(cd "$work" && env -u VS_PCL_MODULE ./convert "$src/examples/letter.pcl") >"$work/converted"
cmp "$work/converted" "$src/tests/fixtures/golden/letter.txt"
MANWIDTH=80 man 3 vs_pcl_host >"$work/page3h"
grep -q vs_pcl_convert "$work/page3h"

# pcl2txt's magic and MIME type name the installed letter: through file -m,
# and through the database that shared-mime-info's trigger brings up to
# date on installation and again on removal.
dpkg -L pcl2txt >"$work/tool_files"
grep -qx /usr/share/file/pcl2txt "$work/tool_files"
grep -qx /usr/share/mime/packages/x-pcfile-letter.xml "$work/tool_files"
[ "$(file -b -m /usr/share/file/pcl2txt /usr/share/doc/pcl2txt/examples/letter.pcl)" = "PC File 5.0 letter" ]
[ "$(gio info -a standard::content-type /usr/share/doc/pcl2txt/examples/letter.pcl |
  sed -n 's/^ *standard::content-type: //p')" = text/x-pcfile-letter ]

DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge "${packages[@]}" >/dev/null
left=$(while read -r f; do [ ! -e "$f" ] || echo "$f"; done <"$work/new")
[ -z "$left" ] || { echo "left behind after removal:"; echo "$left"; exit 1; }
[ ! -e /usr/share/mime/text/x-pcfile-letter.xml ]
if dpkg -s "${packages[@]}" >/dev/null 2>&1; then echo "still installed"; exit 1; fi
echo "packages install, work and remove cleanly: $(basename -a "${debs[@]}" | tr '\n' ' ')"
