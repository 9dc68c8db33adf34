#!/usr/bin/env bash
# Whole-process comparison on two generated letters in the page cache, one
# all ASCII (make_letter --typical) and one with 3% of its bytes above 127
# (make_letter): pcl2txt with the default jobs (one large letter in pieces
# on every CPU) and with one job in each encoding, against iconv and tr,
# and the floor: a process that makes only the per-character calls any
# conversion must make, into an appending routine, with no module behind
# them; median wall time, its range and peak RSS of several rounds, each
# round running every command on both letters once so that the machine's
# drift falls on all alike, and each command's time over the floor's and
# over iconv's within the round.  Then the scaling of one letter four times
# that size by jobs, to /dev/null, to a file and to a pipe; pcl2txt's peak
# RSS at 1 MiB and 1 GiB by jobs, on 1 GiB inputs of every kind (pipes,
# FIFOs, process substitutions, several letters at once), and batches of
# small letters.
# Usage: bench/compare.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd) size=${2:-64} runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
letters=(ascii mixed)
"$build/bench/make_letter" --typical "$size" "$work/ascii.pcl"
"$build/bench/make_letter" "$size" "$work/mixed.pcl"
cat "$work"/*.pcl >/dev/null # into the page cache

names=() commands=()
add() {  # add NAME CMD...: a command that reads $letter, named last
  names+=("$1"); shift
  commands+=("$(printf '%q ' "$@") \"\$letter\"")
}
add_filter() {  # add_filter NAME CMD...: a command that reads $letter as standard input
  names+=("$1"); shift
  commands+=("$(printf '%q ' "$@")")
}
add "iconv -f CP437 -t UTF-8" iconv -f CP437 -t UTF-8
add "pcl2txt (default jobs)" "$build/pcl2txt"
add "pcl2txt -j 1" "$build/pcl2txt" -j 1
add "pcl2txt -j 1 --encoding latin1" "$build/pcl2txt" -j 1 --encoding latin1
add "pcl2txt -j 1 --encoding raw" "$build/pcl2txt" -j 1 --encoding raw
add_filter "tr -d (control bytes)" tr -d '\000-\011\013-\037'
add "floor (the calls alone)" "$build/bench/floor_process"
floor=$((${#commands[@]} - 1))

for round in $(seq "$runs"); do
  for kind in "${letters[@]}"; do
    letter=$work/$kind.pcl
    for i in "${!commands[@]}"; do
      start=$(date +%s%N)
      eval "/usr/bin/time -f %M -a -o $work/rss.$kind.$i ${commands[$i]}" <"$letter" >/dev/null
      end=$(date +%s%N)
      echo $(((end - start) / 1000)) >>"$work/us.$kind.$i"
    done
    for i in "${!commands[@]}"; do
      for against in "$floor" 0; do
        awk -v a="$(sed -n "${round}p" "$work/us.$kind.$i")" -v b="$(sed -n "${round}p" "$work/us.$kind.$against")" \
          'BEGIN { printf "%.3f\n", a / b }' >>"$work/ratio.$kind.$i.$against"
      done
    done
  done
done
median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }
peak() { sort -n "$1" | tail -1; }
spread() { printf '%s (%s-%s)' "$(median "$1")" "$(sort -n "$1" | head -1)" "$(sort -n "$1" | tail -1)"; }

for kind in "${letters[@]}"; do
  echo "Whole process on the ${size} MiB ${kind} letter, median of ${runs} interleaved rounds" \
    "($(nproc) CPUs, $(uname -m)); ratios within each round, median (range):"
  printf '%-32s %18s %7s %10s %20s %20s\n' command seconds MiB/s "peak RSS" "vs floor" "vs iconv"
  for i in "${!commands[@]}"; do
    us=$(median "$work/us.$kind.$i")
    awk -v n="${names[$i]}" -v t="$us" -v lo="$(sort -n "$work/us.$kind.$i" | head -1)" \
      -v hi="$(sort -n "$work/us.$kind.$i" | tail -1)" -v m="$(peak "$work/rss.$kind.$i")" -v s="$size" \
      'BEGIN { printf "%-32s %6.3f (%.3f-%.3f) %7.0f %6.1f MiB", n, t / 1e6, lo / 1e6, hi / 1e6, s / (t / 1e6), m / 1024 }'
    printf ' %20s %20s\n' "$(spread "$work/ratio.$kind.$i.$floor")" "$(spread "$work/ratio.$kind.$i.0")"
  done
  echo
done
rm -f "$work"/*.pcl

# Scaling: one letter of 4 x SIZE_MIB by jobs, into /dev/null, a file on
# the work folder's file system and a pipe, and into a file through the
# library's descriptor call (bench/convert_fd: whole pieces a write, where
# pcl2txt's callback gets chunks of 64 KiB), rounds interleaved; wall time,
# parallel efficiency T1 / (N x TN) and CPU (user + system) over -j 1's.
scaled=$work/scaled.pcl
"$build/bench/make_letter" $((4 * size)) "$scaled"
cat "$scaled" >/dev/null
cpus=$(nproc)
jobs=()
for j in 1 2 4 8 "$cpus"; do [ "$j" -le "$cpus" ] && jobs+=("$j"); done
mapfile -t jobs < <(printf '%s\n' "${jobs[@]}" | sort -nu)
targets=("/dev/null" "a file" "a pipe" "fd, a file")
for _ in $(seq "$runs"); do
  for t in "${!targets[@]}"; do
    for j in "${jobs[@]}"; do
      start=$(date +%s%N)
      case $t in
      0) /usr/bin/time -f "%U %S" -o "$work/time" "$build/pcl2txt" -j "$j" "$scaled" >/dev/null ;;
      1) /usr/bin/time -f "%U %S" -o "$work/time" "$build/pcl2txt" -j "$j" "$scaled" >"$work/out.txt" ;;
      2) /usr/bin/time -f "%U %S" -o "$work/time" "$build/pcl2txt" -j "$j" "$scaled" | cat >/dev/null ;;
      3) /usr/bin/time -f "%U %S" -o "$work/time" "$build/bench/convert_fd" "$j" "$scaled" >"$work/out.txt" ;;
      esac
      end=$(date +%s%N)
      # Each file goes before the next run: a run that overwrote the last
      # one's waited on writing those pages back to the disk.
      rm -f "$work/out.txt"
      read -r user sys <"$work/time"
      awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) / 1e9 }' >>"$work/wall.$t.$j"
      awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }' >>"$work/cpu.$t.$j"
    done
  done
done
echo "Scaling on a $((4 * size)) MiB letter (mixed), median of ${runs} interleaved rounds (range):"
printf '%-10s %5s %22s %11s %13s\n' into jobs seconds efficiency "CPU / -j 1's"
for t in "${!targets[@]}"; do
  t1=$(median "$work/wall.$t.1") c1=$(median "$work/cpu.$t.1")
  for j in "${jobs[@]}"; do
    awk -v n="${targets[$t]}" -v j="$j" -v t="$(median "$work/wall.$t.$j")" -v t1="$t1" \
      -v lo="$(sort -n "$work/wall.$t.$j" | head -1)" -v hi="$(sort -n "$work/wall.$t.$j" | tail -1)" \
      -v c="$(median "$work/cpu.$t.$j")" -v c1="$c1" \
      'BEGIN { printf "%-10s %5d %7.3f (%.3f-%.3f) %11.2f %13.2f\n", n, j, t, lo, hi, t1 / (j * t), c / c1 }'
  done
done
rm -f "$scaled"
echo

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
# Recognition reads the head alone: cat dies of the closed pipe, which
# pipefail would take for the pipeline's failure.
{ cat "$big" || true; } | rss --detect >/dev/null; shown "--detect, standard input, a pipe"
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
