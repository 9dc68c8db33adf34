#!/usr/bin/env bash
# Many small letters through pcl2txt, side by side with a fan-out of
# processes and with the floor: COUNT letters of 4 KiB as files on disk,
# converted with -d by the default jobs, by -j 1 and by xargs running one
# pcl2txt -j 1 a CPU on 1,000 files each; then to standard output (a
# regular file), and with -d into a folder that already holds the outputs.
# The floor is bench/plain_files, a plain program that opens each file,
# reads it in one call and writes its bytes to an unnamed file that it
# links in, on one thread and on as many as pcl2txt's default jobs; the
# system calls a file of both are counted with strace -f -c.  Each round
# runs every command once, so the machine's drift falls on all alike; the
# figures are medians over the rounds with their ranges, and the peak RSS
# is the largest of any one process in any round (/usr/bin/time %M).
# Usage: bench/many_letters.sh [BUILD_DIR] [COUNT] [ROUNDS]
# The letters go to a new folder in $TMPDIR (else /tmp): 4 KiB each, and as
# much again for the outputs.
set -euo pipefail
build=$(cd "${1:-build}" && pwd) count=${2:-100000} rounds=${3:-3}
tool=$build/pcl2txt
cpus=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/many_letters.XXXXXX")
trap 'rm -rf "$work"' EXIT
# 100,000 names pass the default limit on the argument list (a quarter
# of the stack limit).
ulimit -s 65536

# The letters: one of 4 KiB, doubled until there are COUNT of them in one
# stream, cut by split into 000000.pcl, 000001.pcl, ...
"$build/bench/make_letter" 1 "$work/one.pcl"
head -c 4096 "$work/one.pcl" >"$work/all"
while [ "$(stat -c %s "$work/all")" -lt $((4096 * count)) ]; do
  cat "$work/all" "$work/all" >"$work/twice" && mv "$work/twice" "$work/all"
done
mkdir "$work/letters"
head -c $((4096 * count)) "$work/all" | (cd "$work/letters" && split -b 4096 -d -a 6 --additional-suffix=.pcl)
rm "$work/all" "$work/one.pcl"
cd "$work/letters"
# The names once, as every command gets them.
names=(*)

names_=() commands=()
add() {  # add NAME COMMAND: a shell command run in the letters' folder
  names_+=("$1")
  commands+=("$2")
}
# Each -d command writes into a fresh ../out, but for the one that
# replaces what the command before it wrote.
add "pcl2txt -d (default jobs: $cpus)" 'rm -rf ../out; run "$tool" -d ../out "${names[@]}"'
add "pcl2txt -d into its own outputs" 'run "$tool" -d ../out "${names[@]}"'
add "pcl2txt -j 1 -d" 'rm -rf ../out; run "$tool" -j 1 -d ../out "${names[@]}"'
add "xargs -P$cpus -n1000 pcl2txt -j1 -d" \
  'rm -rf ../out; run sh -c '\''t=$1; shift; printf "%s\0" "$@" | xargs -0 -P"$0" -n1000 "$t" -j1 -d ../out'\'' "$cpus" "$tool" "${names[@]}"'
add "pcl2txt >file (default jobs)" 'rm -rf ../out; run "$tool" "${names[@]}"'
add "pcl2txt -j 1 >file" 'run "$tool" -j 1 "${names[@]}"'
add "floor: plain_files -j 1" 'rm -rf ../out; mkdir ../out; run "$build/bench/plain_files" -j 1 ../out "${names[@]}"'
add "floor: plain_files -j $cpus" 'rm -rf ../out; mkdir ../out; run "$build/bench/plain_files" -j "$cpus" ../out "${names[@]}"'
if "$tool" --help | grep -q -- --recursive; then
  add "pcl2txt -r -d (default jobs)" 'rm -rf ../out; run "$tool" -r -d ../out .'
  add "pcl2txt -r >file (default jobs)" 'rm -rf ../out; run "$tool" -r .'
fi

# run CMD...: times CMD, standard output to ../text, into $us and $kib.
run() {
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/text" 2>"$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  end=$(date +%s%N)
  us=$(((end - start) / 1000)) kib=$(tail -1 "$work/rss")
}

for round in $(seq "$rounds"); do
  for i in "${!commands[@]}"; do
    eval "${commands[$i]}"
    echo "$us" >>"$work/us.$i"
    echo "$kib" >>"$work/kib.$i"
  done
  # Ratios within the round: pcl2txt -d against the fan-out, and
  # pcl2txt -d against the floor, on one thread and on the default jobs.
  within() {
    awk -v a="$(sed -n "${round}p" "$work/us.$1")" -v b="$(sed -n "${round}p" "$work/us.$2")" \
      'BEGIN { printf "%.3f\n", a / b }' >>"$work/ratio.$3"
  }
  within 0 3 fanout
  within 2 6 floor1
  within 0 7 floorN
done

median() { sort -n "$1" | sed -n "$(((rounds + 1) / 2))p"; }
echo "$count letters of 4 KiB on $(findmnt -no FSTYPE -T "$work" | head -1), $cpus CPUs, $(uname -m);" \
  "median of $rounds interleaved rounds (range):"
printf '%-40s %26s %12s\n' command "letters/s" "peak RSS"
for i in "${!commands[@]}"; do
  awk -v n="${names_[$i]}" -v c="$count" -v t="$(median "$work/us.$i")" \
    -v lo="$(sort -n "$work/us.$i" | tail -1)" -v hi="$(sort -n "$work/us.$i" | head -1)" \
    -v m="$(sort -n "$work/kib.$i" | tail -1)" \
    'BEGIN { printf "%-40s %8.0f (%7.0f - %7.0f) %8.1f MiB\n", n, c / t * 1e6, c / lo * 1e6, c / hi * 1e6, m / 1024 }'
done
ratio() {  # ratio NAME WHAT: a ratio's median and range over the rounds
  printf '%-52s %s (%s - %s)\n' "$2:" "$(median "$work/ratio.$1")" \
    "$(sort -n "$work/ratio.$1" | head -1)" "$(sort -n "$work/ratio.$1" | tail -1)"
}
ratio fanout "pcl2txt -d time / xargs fan-out time"
ratio floor1 "pcl2txt -j 1 -d time / plain_files -j 1 time"
ratio floorN "pcl2txt -d time / plain_files -j $cpus time"

# System calls a file: the calls of a run over 2,000 letters less those of
# a run over 1,000, so that start-up and exit fall out.
calls() {  # calls N CMD...: system calls of CMD over the first N names, into ../out
  local n=$1
  shift
  # pcl2txt makes the folder, as in the timed runs; the floor needs it made.
  rm -rf ../out
  case $1 in *plain_files) mkdir ../out ;; esac
  strace -f -c -o "$work/strace" "$@" "${names[@]:0:$n}" >/dev/null 2>&1
  awk '$NF == "total" { print $4 }' "$work/strace"
}
if command -v strace >/dev/null && [ "$count" -ge 2000 ]; then
  echo "System calls a file (strace -f -c, 2,000 letters less 1,000):"
  for what in "pcl2txt -j 1 -d|$tool -j 1 -d ../out" "pcl2txt -d (default jobs)|$tool -d ../out" \
    "floor: plain_files -j 1|$build/bench/plain_files -j 1 ../out"; do
    # shellcheck disable=SC2086 # the command's words
    printf '  %-40s %6.2f\n' "${what%%|*}" \
      "$(awk -v a="$(calls 2000 ${what#*|})" -v b="$(calls 1000 ${what#*|})" 'BEGIN { print (a - b) / 1000 }')"
  done
fi
