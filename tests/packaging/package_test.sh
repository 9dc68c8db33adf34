#!/usr/bin/env bash
# The Debian packages as a person installs them (run as root, changes the
# machine): apt-get install of the four .deb files, the installed pcl2txt on
# the sample, its manual page and completion, the example host and the
# example on libvs_pcl_host built against the installed headers, then
# removal, after which none of their files is left.  Also what Debian asks
# of the packages: the libraries in the multiarch library folder, the
# runtime library's package named by its SONAME with a shlibs file, a
# copyright and a gzip -9n changelog for each package, and pkg-config paths
# with no detour.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR (BUILD_DIR: the package preset's)
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
work=$(mktemp -d)
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
packages=(pcl2txt libvs-pcl libvs-pcl-host1 libvs-pcl-host-dev)
# A failed check still leaves the machine as it was.
trap 'echo "failed at line $LINENO: $BASH_COMMAND"' ERR
trap 'dpkg -s "${packages[@]}" >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive \
  "${apt[@]}" purge "${packages[@]}" >/dev/null 2>&1; rm -rf "$work"' EXIT

(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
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
grep -qx "$libdir/libvs_pcl.so" "$work/files"
[ "$(dpkg -S "$libdir/libvs_pcl_host.so.1")" = "libvs-pcl-host1: $libdir/libvs_pcl_host.so.1" ]
[ "$(dpkg -S "$libdir/libvs_pcl_host.so")" = "libvs-pcl-host-dev: $libdir/libvs_pcl_host.so" ]
grep -qx "libvs_pcl_host 1 libvs-pcl-host1 (>= $(dpkg-query -W -f='${Version}' libvs-pcl-host1))" /var/lib/dpkg/info/libvs-pcl-host1*.shlibs
grep -qx 'activate-noawait ldconfig' /var/lib/dpkg/info/libvs-pcl-host1*.triggers
for p in "${packages[@]}"; do
  doc=/usr/share/doc/$p
  grep -qx "$doc/copyright" "$work/files"
  cmp "$doc/copyright" "$src/LICENSE"
  gzip -9n -c "$src/cmake/debian/changelog" | cmp - "$doc/changelog.Debian.gz"
  [ "$(zcat "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)" = \
    "$(dpkg-query -W -f='${Version}' "$p")" ]
done
[ "$(echo $(pkg-config --cflags --libs vs_pcl))" = "-ldl -Wl,--export-dynamic" ]  # -I/usr/include is implied
[ "$(pkg-config --variable=includedir vs_pcl)" = /usr/include ]
[ "$(pkg-config --variable=module vs_pcl)" = "$libdir/libvs_pcl.so" ]

command -v pcl2txt | grep -qx /usr/bin/pcl2txt
# libarchive came with it, and loads.
pcl2txt --version | grep -q '^archives: libarchive'
(cd "$work" && env -u VS_PCL_MODULE pcl2txt /usr/share/doc/vs_pcl/examples/letter.pcl) >"$work/text"
cmp "$work/text" "$src/tests/fixtures/golden/letter.txt"
MANWIDTH=80 man pcl2txt >"$work/page1"
grep -q -- '--detect' "$work/page1"
MANWIDTH=80 man 3 vs_pcl >"$work/page3"
grep -q VwStreamOpen "$work/page3"
[ -r /usr/share/bash-completion/completions/pcl2txt ]

cc -std=c11 -Wall -Wextra -Werror /usr/share/doc/vs_pcl/examples/minimal_host.c \
  $(pkg-config --cflags --libs vs_pcl) -o "$work/minimal_host"
"$work/minimal_host" "$(pkg-config --variable=module vs_pcl)" "$src/examples/letter.pcl" >"$work/host"
cmp "$work/host" "$src/tests/fixtures/golden/letter.txt"
cc -std=c11 -Wall -Wextra -Werror /usr/share/doc/vs_pcl/examples/convert.c \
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
[ "$(file -b -m /usr/share/file/pcl2txt /usr/share/doc/vs_pcl/examples/letter.pcl)" = "PC File 5.0 letter" ]
[ "$(gio info -a standard::content-type /usr/share/doc/vs_pcl/examples/letter.pcl |
  sed -n 's/^ *standard::content-type: //p')" = text/x-pcfile-letter ]

DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge "${packages[@]}" >/dev/null
left=$(while read -r f; do [ ! -e "$f" ] || echo "$f"; done <"$work/new")
[ -z "$left" ] || { echo "left behind after removal:"; echo "$left"; exit 1; }
[ ! -e /usr/share/mime/text/x-pcfile-letter.xml ]
if dpkg -s "${packages[@]}" >/dev/null 2>&1; then echo "still installed"; exit 1; fi
echo "packages install, work and remove cleanly: $(basename -a "${debs[@]}" | tr '\n' ' ')"
