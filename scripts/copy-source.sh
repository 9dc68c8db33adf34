#!/usr/bin/env bash
# Copies the clone's files into a folder: what git tracks and new files not
# yet added, never a build folder or what .gitignore names, so that a build
# from the copy sees the tree as a fresh clone would, with today's edits.
# Usage: scripts/copy-source.sh DEST_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done |
  tar -c --null -T -) | tar -x -C "$1"
