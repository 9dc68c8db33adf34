#!/usr/bin/env bash
# Whole-process comparison on a generated letter in the page cache:
# pcl2txt (CP437 to UTF-8, and raw) against iconv and tr, median wall time
# and peak RSS of several runs; then pcl2txt's peak RSS at 1 MiB and 1 GiB.
# Usage: bench/compare.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd) size=${2:-256} runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
letter=$work/letter.pcl
"$build/bench/make_letter" "$size" "$letter"
cat "$letter" >/dev/null  # into the page cache

# measure NAME CMD...: prints "median_seconds peak_kib" over $runs runs.
measure() {
  local times=() rss=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" <"$letter" >/dev/null
    read -r t m <"$work/time"
    times+=("$t") rss+=("$m")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" | tr '\n' ' '
  printf '%s\n' "${rss[@]}" | sort -n | tail -1
}

echo "Whole process on a ${size} MiB letter, median of ${runs} runs ($(nproc) CPUs, $(uname -m)):"
read -r base_t base_m < <(measure iconv -f CP437 -t UTF-8 "$letter")
printf '%-30s %9s %9s %10s %8s\n' command seconds MiB/s "peak RSS" "vs iconv"
line() {  # line NAME SECONDS PEAK_KIB
  awk -v n="$1" -v t="$2" -v m="$3" -v s="$size" -v b="$base_t" \
    'BEGIN { printf "%-30s %9.3f %9.0f %6.1f MiB %8.2f\n", n, t, (t > 0 ? s / t : 0), m / 1024, (b > 0 ? t / b : 0) }'
}
row() {
  local name=$1 t m; shift
  read -r t m < <(measure "$@")
  line "$name" "$t" "$m"
}
row "pcl2txt (cp437 -> UTF-8)" "$build/pcl2txt" "$letter"
row "pcl2txt --encoding raw" "$build/pcl2txt" --encoding raw "$letter"
line "iconv -f CP437 -t UTF-8" "$base_t" "$base_m"
row "tr -d (control bytes)" tr -d '\000-\011\013-\037'

echo
echo "pcl2txt peak RSS by input size (file argument, not standard input):"
for mib in 1 1024; do
  "$build/bench/make_letter" "$mib" "$work/rss.pcl"
  /usr/bin/time -f "%M" -o "$work/time" "$build/pcl2txt" "$work/rss.pcl" >/dev/null
  awk -v s="$mib" -v m="$(cat "$work/time")" 'BEGIN { printf "  %5d MiB input: %.1f MiB\n", s, m / 1024 }'
  rm -f "$work/rss.pcl"
done

echo
echo "Batch: 10,000 small letters to a directory, by jobs:"
mkdir -p "$work/batch"
"$build/bench/make_letter" 1 "$work/one.pcl"
head -c 4096 "$work/one.pcl" >"$work/small.pcl"
for i in $(seq 1 10000); do ln "$work/small.pcl" "$work/batch/l$i.pcl"; done
# seconds CMD...: wall time of one run.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
printf '%6s %22s %22s\n' jobs "to stdout (letters/s)" "with -d (letters/s)"
cd "$work/batch"
for j in 1 2 4 8 "$(nproc)"; do
  rm -rf "$work/out" && mkdir "$work/out"
  t1=$(seconds "$build/pcl2txt" -j "$j" l*.pcl)
  t2=$(seconds "$build/pcl2txt" -j "$j" -d "$work/out" l*.pcl)
  awk -v j="$j" -v a="$t1" -v b="$t2" 'BEGIN { printf "%6d %22.0f %22.0f\n", j, 10000 / a, 10000 / b }'
done
