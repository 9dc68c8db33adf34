#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset werror >/dev/null
cmake --build --preset werror
ctest --preset werror -j "$(nproc)"
