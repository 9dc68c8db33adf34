#!/usr/bin/env bash
# End-to-end tests of the built pcl2txt on the samples: golden outputs,
# standard input, output files, batches, and every error with its status.
# Usage: pcl2txt_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
tool=$build/pcl2txt
golden=$src/tests/cli/golden
ex=$src/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# run STATUS CMD...: runs CMD with stdout to $work/out, stderr to $work/err
# and checks its exit status.
run() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" -eq "$want" ] || { echo "  exit status $got, wanted $want: $*"; return 1; }
}
same() { cmp -s "$1" "$2" || { echo "  $1 differs from $2"; diff "$1" "$2" | head -5; return 1; }; }
says() { grep -qF -- "$1" "$work/err" || { echo "  stderr lacks: $1"; sed 's/^/    /' "$work/err"; return 1; }; }
silent() { [ ! -s "$work/$1" ] || { echo "  unexpected $1:"; head -3 "$work/$1"; return 1; }; }

check() {
  local name=$1; shift
  if ( set -e; "$@" ); then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}

t_text() { run 0 "$tool" "$ex/letter.pcl" && same "$work/out" "$golden/letter.txt" && silent err; }
t_long() { run 0 "$tool" "$ex/long.pcl" && same "$work/out" "$golden/long.txt"; }
t_encodings() {
  for e in cp437 latin1 raw; do
    run 0 "$tool" --encoding "$e" "$ex/accents_crlf.pcl" && same "$work/out" "$golden/accents_crlf.$e.txt"
  done
}
# Every byte 128 to 255 decodes as iconv's CP437 does.
t_cp437_table() {
  { printf ';1,\n'; for i in $(seq 128 255); do printf "\\x$(printf %x "$i")"; done; printf '\n'; } >"$work/high.pcl"
  run 0 "$tool" "$work/high.pcl"
  tail -c +5 "$work/high.pcl" | iconv -f CP437 -t UTF-8 >"$work/iconv"
  same "$work/out" "$work/iconv"
}
t_detect() {
  (cd "$ex" && run 1 "$tool" --detect letter.pcl accents_crlf.pcl long.pcl not_a_letter.txt)
  same "$work/out" "$golden/detect.txt" && says "3 letters, 1 not letters, 0 failed"
}
t_trace() { run 0 "$tool" --trace "$ex/letter.pcl" && same "$work/out" "$golden/letter.trace"; }
t_stdin() {
  run 0 "$tool" <"$ex/letter.pcl" && same "$work/out" "$golden/letter.txt"
  run 0 "$tool" - <"$ex/letter.pcl" && same "$work/out" "$golden/letter.txt"
  cat "$ex/letter.pcl" | run 0 "$tool" && same "$work/out" "$golden/letter.txt"
}
t_output_file() {
  run 0 "$tool" -o "$work/letter.txt" "$ex/letter.pcl" && silent out && same "$work/letter.txt" "$golden/letter.txt"
  [ -z "$(ls "$work" | grep -F 'letter.txt.')" ]
}
t_batch_parallel() {
  mkdir -p "$work/in" "$work/d1" "$work/d4"
  for i in $(seq 1 40); do cp "$ex/long.pcl" "$work/in/long$i.pcl"; cp "$ex/letter.pcl" "$work/in/letter$i.pcl"; done
  cp "$ex/not_a_letter.txt" "$work/in/"
  run 1 "$tool" -j 1 -d "$work/d1" "$work/in"/* && says "80 converted, 1 not letters, 0 failed"
  run 1 "$tool" -j 4 -d "$work/d4" "$work/in"/*
  diff -r "$work/d1" "$work/d4" && [ "$(ls "$work/d4" | wc -l)" -eq 80 ] && [ ! -e "$work/d4/not_a_letter.txt" ]
  same "$work/d4/letter7.txt" "$golden/letter.txt"
  run 1 "$tool" -j 1 "$work/in"/* && mv "$work/out" "$work/seq"
  run 1 "$tool" -j 4 "$work/in"/* && same "$work/out" "$work/seq"
}
t_missing_file() {
  run 2 "$tool" "$work/nope.pcl" "$ex/letter.pcl"
  says "pcl2txt: $work/nope.pcl: No such file or directory" && same "$work/out" "$golden/letter.txt"
}
t_not_letter() {
  run 1 "$tool" "$ex/not_a_letter.txt" && silent out && says "pcl2txt: $ex/not_a_letter.txt: not a PC File 5.0 letter"
}
t_directory_input() { run 2 "$tool" "$ex" && says "Is a directory"; }
t_missing_module() {
  run 3 "$tool" --module "$work/none.so" "$ex/letter.pcl" && says "cannot load the module" && says "none.so"
  VS_PCL_MODULE=$work/none.so run 3 "$tool" "$ex/letter.pcl" && says "none.so"
  cp "$tool" "$work/lonely"
  run 3 "$work/lonely" "$ex/letter.pcl" && says "libvs_pcl.so"
  VS_PCL_MODULE=$build/libvs_pcl.so run 0 "$work/lonely" "$ex/letter.pcl"
}
t_unwritable() {
  run 2 "$tool" -o "$work/no/dir/x.txt" "$ex/letter.pcl" && says "$work/no/dir/x.txt"
  : >"$work/plain"
  run 2 "$tool" -d "$work/plain/sub" "$ex/letter.pcl" && says "$work/plain/sub: Not a directory"
  if [ -w /dev/full ]; then
    run 2 sh -c '"$0" "$1" >/dev/full' "$tool" "$ex/letter.pcl" && says "standard output: cannot write"
    run 2 sh -c '"$0" -j 2 "$1" "$1" >/dev/full' "$tool" "$ex/long.pcl" && says "cannot write"
  fi
}
t_usage() {
  run 4 "$tool" --bogus && says "unknown option '--bogus'"
  run 4 "$tool" --encoding ebcdic x && says "unknown encoding"
  run 4 "$tool" -o a.txt x y && says "single input"
  run 4 "$tool" -j 0 x && says "invalid job count"
  run 4 "$tool" --buffer-kib -3 x && says "invalid buffer size"
  mkdir -p "$work/dout"
  run 4 "$tool" -d "$work/dout" "$ex/letter.pcl" "$work/letter.pcl" && says "would both write"
}
t_help_version() {
  run 0 "$tool" --help
  for opt in --detect --trace --info --encoding --output --directory --jobs --buffer-kib --module --help --version "Exit status"; do
    grep -qF -- "$opt" "$work/out" || { echo "  --help lacks $opt"; return 1; }
  done
  run 0 "$tool" --version && grep -q '^pcl2txt ' "$work/out" && grep -q '^libvs_pcl 8.5.8.210.2512230113' "$work/out"
}
t_info() {
  run 0 "$tool" --info && grep -q 'info  7: 1043' "$work/out" && grep -q 'version: 8.5.8.210.2512230113' "$work/out" \
    && grep -q 'identification: 1043, type 120, "PC File 5.0 - Letter"' "$work/out"
}
# Runs of spaces inside and at the end of lines, across the tool's 64 KiB
# output blocks, and a run longer than a block: trailing spaces go, inner
# ones stay, compared with tr and sed on the body.
t_space_runs() {
  awk 'BEGIN {
    srand(3); printf ";1,\n";
    for (i = 0; i < 400; i++) {
      n = int(rand() * 900); s = "";
      for (j = 0; j < n; j++) s = s " ";
      if (i % 3 == 0) printf "w%d%sx%s\n", i, s, s; else printf "w%d%s\n", i, s;
    }
    s = ""; for (j = 0; j < 140000; j++) s = s " ";
    printf "%sy\n%s\nend%s", s, s, s;
  }' >"$work/spaces.pcl"
  run 0 "$tool" "$work/spaces.pcl"
  { tail -n +2 "$work/spaces.pcl"; echo; } | sed "s/ *\$//" >"$work/expected"
  same "$work/out" "$work/expected"
}
t_buffer_sizes() {
  for kib in 1 4 1024; do
    run 0 "$tool" --buffer-kib "$kib" "$ex/long.pcl" && same "$work/out" "$golden/long.txt"
  done
}

for t in $(declare -F | awk '{print $3}' | grep '^t_'); do check "${t#t_}" "$t"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
