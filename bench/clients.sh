#!/usr/bin/env bash
# One large letter through each client of libvs_pcl_host, side by side:
# vs_pcl_convert_to_fd from C, pcl2txt and Python's convert_file, each with
# one job and with the default (every CPU), into a file on the work
# folder's file system.  Median wall time (and its range) and peak RSS of
# interleaved rounds, each round running every command once, so that the
# machine's drift falls on all alike.  Python's line runs when the vs_pcl
# package imports with PYTHON (default /usr/bin/python3).
# Usage: bench/clients.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd) size=${2:-256} runs=${3:-5}
python=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
letter=$work/letter.pcl
"$build/bench/make_letter" "$size" "$letter"
cat "$letter" >/dev/null  # into the page cache
out=$work/out.txt

names=() commands=()
add() {  # add NAME CMD...: a command that converts $letter into $out
  names+=("$1"); shift
  commands+=("$(printf '%q ' "$@")")
}
add "vs_pcl_convert_to_fd, jobs 1" sh -c '"$0" 1 "$1" >"$2"' "$build/bench/convert_fd" "$letter" "$out"
add "vs_pcl_convert_to_fd, jobs 0" sh -c '"$0" 0 "$1" >"$2"' "$build/bench/convert_fd" "$letter" "$out"
add "pcl2txt -j 1 -o" "$build/pcl2txt" -j 1 -o "$out" "$letter"
add "pcl2txt -o (default jobs)" "$build/pcl2txt" -o "$out" "$letter"
if "$python" -c 'import vs_pcl' 2>/dev/null; then
  for jobs in 1 0; do
    add "convert_file, jobs=$jobs" "$python" -c \
      "import sys, vs_pcl; vs_pcl.convert_file(sys.argv[1], sys.argv[2], jobs=$jobs)" "$letter" "$out"
  done
else
  echo "(no vs_pcl for $python: Python's lines left out)"
fi

for _ in $(seq "$runs"); do
  for i in "${!commands[@]}"; do
    rm -f "$out"
    start=$(date +%s%N)
    eval "/usr/bin/time -f %M -a -o $work/rss.$i ${commands[$i]}"
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >>"$work/us.$i"
  done
done
median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }

echo "A ${size} MiB letter into a file, median (range) of ${runs} interleaved rounds ($(nproc) CPUs):"
printf '%-32s %22s %10s\n' client seconds "peak RSS"
for i in "${!commands[@]}"; do
  awk -v n="${names[$i]}" -v t="$(median "$work/us.$i")" -v lo="$(sort -n "$work/us.$i" | head -1)" \
    -v hi="$(sort -n "$work/us.$i" | tail -1)" -v m="$(sort -n "$work/rss.$i" | tail -1)" \
    'BEGIN { printf "%-32s %6.3f (%.3f - %.3f) %6.1f MiB\n", n, t / 1e6, lo / 1e6, hi / 1e6, m / 1024 }'
done
