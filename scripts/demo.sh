#!/usr/bin/env bash
# Builds the module and pcl2txt, then converts the bundled sample letter.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target pcl2txt vs_pcl >/dev/null
build/pcl2txt examples/letter.pcl
