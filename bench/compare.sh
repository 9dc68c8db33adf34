#!/usr/bin/env bash
# Whole-process comparison on a generated letter in the page cache:
# pcl2txt with the default jobs (one large letter in pieces on every CPU),
# with one job, and raw, against iconv and tr, and the floor: a process
# that makes only the per-character calls any conversion must make, into
# an appending routine, with no module behind them; median wall time and peak
# RSS of several rounds, each round running every command once so that
# the machine's drift falls on all alike.  Then pcl2txt's peak RSS at
# 1 MiB and 1 GiB by jobs, on 1 GiB inputs of every kind (pipes, FIFOs,
# process substitutions, several letters at once), and batches of small
# letters.
# Usage: bench/compare.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd) size=${2:-64} runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
letter=$work/letter.pcl
"$build/bench/make_letter" "$size" "$letter"
cat "$letter" >/dev/null  # into the page cache

names=() commands=()
add() {  # add NAME CMD...: a command that reads $letter (also as standard input)
  names+=("$1"); shift
  commands+=("$(printf '%q ' "$@")")
}
add "iconv -f CP437 -t UTF-8" iconv -f CP437 -t UTF-8 "$letter"
add "pcl2txt (default jobs)" "$build/pcl2txt" "$letter"
add "pcl2txt -j 1" "$build/pcl2txt" -j 1 "$letter"
add "pcl2txt -j 1 --encoding raw" "$build/pcl2txt" -j 1 --encoding raw "$letter"
add "tr -d (control bytes)" tr -d '\000-\011\013-\037'
add "floor (the calls alone)" "$build/bench/floor_process" "$letter"

for _ in $(seq "$runs"); do
  for i in "${!commands[@]}"; do
    start=$(date +%s%N)
    eval "/usr/bin/time -f %M -a -o $work/rss.$i ${commands[$i]}" <"$letter" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >>"$work/us.$i"
  done
done
median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }
peak() { sort -n "$1" | tail -1; }

echo "Whole process on a ${size} MiB letter, median of ${runs} interleaved rounds ($(nproc) CPUs, $(uname -m)):"
printf '%-30s %9s %9s %10s %8s\n' command seconds MiB/s "peak RSS" "vs iconv"
base_us=$(median "$work/us.0")
for i in "${!commands[@]}"; do
  awk -v n="${names[$i]}" -v t="$(median "$work/us.$i")" -v m="$(peak "$work/rss.$i")" -v s="$size" -v b="$base_us" \
    'BEGIN { printf "%-30s %9.3f %9.0f %6.1f MiB %8.2f\n", n, t / 1e6, s / (t / 1e6), m / 1024, t / b }'
done

rm -f "$letter"
small=$work/small.pcl big=$work/big.pcl
"$build/bench/make_letter" 1 "$small"
"$build/bench/make_letter" 1024 "$big"
echo
echo "pcl2txt peak RSS by input size (file argument), bound 8 MiB + 2 MiB a job:"
for mib in 1 1024; do
  input=$small
  [ "$mib" -eq 1024 ] && input=$big
  for jobs in 1 "$(nproc)"; do
    /usr/bin/time -f "%M" -o "$work/time" "$build/pcl2txt" -j "$jobs" "$input" >/dev/null
    awk -v s="$mib" -v j="$jobs" -v m="$(cat "$work/time")" \
      'BEGIN { printf "  %5d MiB input, -j %2d: %5.1f MiB (bound %d MiB)\n", s, j, m / 1024, 8 + 2 * j }'
  done
done
rm -f "$small"
echo
echo "pcl2txt peak RSS (/usr/bin/time -v) on 1 GiB inputs, default jobs ($(nproc) CPUs):"
for i in 1 2 3 4; do ln "$big" "$work/big$i.pcl"; done
mkfifo "$work/fifo"
# Spooled inputs go to the work folder, not to memory.
export TMPDIR=$work
# rss ARGS...: runs pcl2txt with its own peak RSS taken; shown NAME prints it.
rss() { /usr/bin/time -v -o "$work/rss" "$build/pcl2txt" "$@"; }
shown() {
  awk -v n="$1" '/Maximum resident set size/ { printf "  %-46s %6.1f MiB\n", n, $NF / 1024 }' "$work/rss"
}
rss "$big" >/dev/null; shown "one 1 GiB letter to standard output"
rss -o "$work/big.txt" "$big"; shown "one 1 GiB letter to a file (-o)"
rm -f "$work/big.txt"
rss "$work"/big[1-4].pcl >/dev/null 2>&1; shown "four 1 GiB letters to standard output"
cat "$big" | rss >/dev/null; shown "standard input, a pipe"
cat "$big" >"$work/fifo" & rss "$work/fifo" >/dev/null; shown "a FIFO"
rss <(cat "$big") >/dev/null; shown "a process substitution"
cat "$big" | rss --detect >/dev/null; shown "--detect, standard input, a pipe"
cat "$big" >"$work/fifo" & rss --detect "$work/fifo" >/dev/null; shown "--detect, a FIFO"
rss --detect <(cat "$big") >/dev/null; shown "--detect, a process substitution"
yes | head -c 1G | rss --detect - >/dev/null || true; shown "--detect of yes | head -c 1G (not a letter)"
rm -f "$work"/big*.pcl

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
