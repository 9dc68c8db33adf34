#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage from a copy of the
# source (dpkg-buildpackage writes the .deb files beside the source
# folder, and its build folder inside it), then checks them with lintian.
# Usage: scripts/debs.sh OUT_DIR  (the .deb files land in OUT_DIR)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
rm -rf "$out/vs-pcl" "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo
"$src/scripts/copy-source.sh" "$out/vs-pcl"
(cd "$out/vs-pcl" && dpkg-buildpackage -b -uc -us -j"$(nproc)" >"$out/build.log" 2>&1) ||
  { tail -40 "$out/build.log"; exit 1; }
# Errors and warnings fail; information tags are printed. Uploads to Debian
# close a bug with their first changelog entry: this project uploads none.
lintian --fail-on error,warning --info --suppress-tags initial-upload-closes-no-bugs \
  "$out"/vs-pcl_*.changes
ls "$out"/*.deb
