#!/usr/bin/env bash
# Builds everything with warnings as errors and assertions on (the dev
# preset) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j "$(nproc)"
