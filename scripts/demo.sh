#!/usr/bin/env bash
# Builds the module and pcl2txt, then converts the bundled sample letter:
# installs only what that build needs, and configures build/ without the
# tests and benchmarks, which need more.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --converter
cmake --preset release -DVS_PCL_TESTS=OFF -DVS_PCL_BENCH=OFF >/dev/null
cmake --build --preset release --target pcl2txt vs_pcl >/dev/null
build/pcl2txt examples/letter.pcl
