#!/usr/bin/env bash
# Builds the fuzzer with clang and runs it on all CPUs for SECONDS, from the
# seed corpus; stops with a non-zero status at the first finding, whose
# input is left in ARTIFACTS (add it to fuzz/regressions/).
# Usage: fuzz/run.sh [SECONDS] [ARTIFACTS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-150} artifacts=${2:-build-fuzz/artifacts}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build-fuzz/corpus "$artifacts"
build-fuzz/fuzz/fuzz_document -fork="$(nproc)" -max_total_time="$seconds" -max_len=4096 \
  -dict=fuzz/letter.dict -artifact_prefix="$artifacts/" -print_final_stats=1 \
  build-fuzz/corpus fuzz/corpus 2>&1 | grep -E "^#[0-9]+: cov|INFO: fuzzed|ERROR|invariant|SUMMARY|Test unit written|DONE" | tail -15
status=${PIPESTATUS[0]}
if ls "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* >/dev/null 2>&1; then
  echo "fuzz: findings in $artifacts"; exit 1
fi
exit "$status"
