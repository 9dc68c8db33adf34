#!/usr/bin/env bash
# Builds the module and pcl2txt, then converts the bundled sample letter.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target pcl2txt vs_pcl >/dev/null
build/pcl2txt examples/letter.pcl
