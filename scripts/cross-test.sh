#!/usr/bin/env bash
# Configures, builds and runs the whole test suite of one cross target
# under qemu-user (its CMake preset), or of all three side by side; with
# `all`, each target's log is printed when it fails.
# Usage: scripts/cross-test.sh aarch64|s390x|i686|all
# VS_PCL_JOBS: parallel jobs per target (default: the number of CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(aarch64 s390x i686)
jobs=${VS_PCL_JOBS:-$(nproc)}

# A hung emulated test fails after this long rather than stalling the run.
one() {
  cmake --preset "$1" >/dev/null &&
    cmake --build --preset "$1" -j "$jobs" &&
    ctest --preset "$1" -j "$jobs" --timeout 900
}

case ${1:-} in
  aarch64 | s390x | i686)
    scripts/deps.sh --cross
    one "$1"
    ;;
  all)
    scripts/deps.sh --cross
    logs=$(mktemp -d)
    pids=()
    # Each target in a process group of its own, so that an interrupted
    # run stops its builds and emulated tests too.
    set -m
    trap 'for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null; done; rm -rf "$logs"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    for t in "${targets[@]}"; do
      one "$t" </dev/null >"$logs/$t.log" 2>&1 &
      pids+=($!)
    done
    status=0
    for i in "${!targets[@]}"; do
      t=${targets[$i]}
      if wait "${pids[$i]}"; then
        echo "$t: $(grep -E 'tests passed' "$logs/$t.log")"
      else
        printf '==== %s failed; its log: ====\n' "$t"
        cat "$logs/$t.log"
        status=1
      fi
    done
    pids=()
    exit $status
    ;;
  *)
    echo "usage: $0 aarch64|s390x|i686|all" >&2
    exit 2
    ;;
esac
