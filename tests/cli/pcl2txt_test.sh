#!/usr/bin/env bash
# End-to-end tests of the built pcl2txt: golden outputs, inputs that cannot
# be repositioned, outputs that must never destroy a file or leave debris,
# interruption by signals, strict recognition, and every error with its
# status.  Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
# VS_PCL_EMULATOR, when set, is the command that runs the target's programs
# on this machine (e.g. "qemu-s390x -L /usr/s390x-linux-gnu"); the cases
# then run pcl2txt through a wrapper that execs it under the emulator.
set -u
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
shift 2
golden=$src/tests/cli/golden
ex=$src/examples
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
read -ra emulator <<<"${VS_PCL_EMULATOR:-}"
target() { "${emulator[@]}" "$@"; }
tool=$build/pcl2txt
if [ ${#emulator[@]} -gt 0 ]; then
  tool=$base/pcl2txt
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$build/pcl2txt" >"$tool"
  chmod +x "$tool"
fi

# Every helper that finds a fault says so and leaves a mark, so that a
# fault inside a loop or a pipeline still fails its case.
fail() { echo "  $*"; : >"$work/failed"; return 1; }
# run STATUS CMD...: runs CMD with stdout to $work/out, stderr to $work/err
# and checks its exit status.
run() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit status $got, wanted $want: $*"
}
same() { cmp -s "$1" "$2" || { diff "$1" "$2" | head -5; fail "$1 differs from $2"; }; }
says() { grep -qF -- "$1" "$work/err" || { sed 's/^/    /' "$work/err"; fail "stderr lacks: $1"; }; }
silent() { [ ! -s "$work/$1" ] || { head -3 "$work/$1"; fail "unexpected $1"; }; }
is_kind() {  # is_kind TEST PATH: e.g. is_kind -c /dev/full
  [ "$1" "$2" ] || fail "$2 is no longer what it was ($(stat -c %F "$2" 2>&1))"
}
no_debris() {  # no_debris DIR...: TMPDIR empty, no temporary file in DIR
  local left
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] || fail "left in TMPDIR: $left"
  for dir in "$@"; do
    left=$(ls -A "$dir" | grep -e '^\.' -e '\.txt\.' || true)
    [ -z "$left" ] || fail "left in $dir: $left"
  done
}

t_text() { run 0 "$tool" "$ex/letter.pcl" && same "$work/out" "$golden/letter.txt" && silent err; }
t_long() { run 0 "$tool" "$ex/long.pcl" && same "$work/out" "$golden/long.txt"; }
# Every name of each encoding, in any letter case.
t_encodings() {
  local e name
  for e in "cp437 cp437 CP437 ibm437 IBM437 437" "latin1 latin1 LATIN1 iso-8859-1 ISO-8859-1 l1 L1" "raw raw RAW Raw"; do
    set -- $e
    local file=$1; shift
    for name in "$@"; do
      run 0 "$tool" --encoding "$name" "$ex/accents_crlf.pcl" && same "$work/out" "$golden/accents_crlf.$file.txt"
    done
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
# Standard input, a pipe, a FIFO and a process substitution: spooled, so
# they convert and detect like the file, and leave nothing in TMPDIR.
t_unseekable_inputs() {
  local mode
  for mode in text detect; do
    local args=() want=$golden/letter.txt
    if [ "$mode" = detect ]; then
      args=(--detect)
      want=$work/detect.want
    fi
    for how in redirect pipe fifo substitution; do
      [ "$mode" = detect ] && printf '%s: PC File 5.0 - Letter\n' \
        "$(case $how in fifo) echo "$work/fifo" ;; substitution) echo /dev/fd/63 ;; *) echo - ;; esac)" >"$want"
      case $how in
        redirect) run 0 "$tool" "${args[@]}" - <"$ex/letter.pcl" ;;
        pipe) cat "$ex/letter.pcl" | run 0 "$tool" "${args[@]}" ;;
        fifo)
          rm -f "$work/fifo" && mkfifo "$work/fifo"
          cat "$ex/letter.pcl" >"$work/fifo" &
          run 0 "$tool" "${args[@]}" "$work/fifo"
          wait ;;
        substitution) run 0 "$tool" "${args[@]}" <(cat "$ex/letter.pcl") ;;
      esac
      [ "$how" = substitution ] && [ "$mode" = detect ] && sed -i 's|^/dev/fd/[0-9]*:|/dev/fd/63:|' "$work/out"
      same "$work/out" "$want" || fail "$mode from $how"
    done
  done
  no_debris
  cat "$ex/letter.pcl" | TMPDIR=$work/none run 2 "$tool" && says "pcl2txt: -: cannot spool to $work/none: No such file or directory"
}
t_output_file() {
  run 0 "$tool" -o "$work/letter.txt" "$ex/letter.pcl" && silent out && same "$work/letter.txt" "$golden/letter.txt"
  no_debris "$work"
}
# Outputs that are not regular files are written in place, never replaced;
# '-' is standard output.
t_output_kinds() {
  # Private device nodes where we may make them, so that a fault here
  # replaces no device of the machine.
  local null=/dev/null full=/dev/full
  if mknod "$work/null" c 1 3 2>/dev/null && mknod "$work/full" c 1 7 2>/dev/null; then
    null=$work/null full=$work/full
  fi
  run 0 "$tool" -o "$null" "$ex/letter.pcl" && silent out && is_kind -c "$null"
  if [ -w "$full" ]; then
    run 2 "$tool" -o "$full" "$ex/letter.pcl" && says "$full: cannot write: No space left on device" && is_kind -c "$full"
  fi
  mkfifo "$work/fifo"
  timeout 20 cat "$work/fifo" >"$work/from-fifo" &
  run 0 "$tool" -o "$work/fifo" "$ex/letter.pcl"
  wait
  same "$work/from-fifo" "$golden/letter.txt" && is_kind -p "$work/fifo"
  run 0 "$tool" -o /dev/stdout "$ex/letter.pcl" && same "$work/out" "$golden/letter.txt"
  (cd "$work" && run 0 "$tool" -o - "$ex/letter.pcl") && same "$work/out" "$golden/letter.txt"
  [ ! -e "$work/-" ] || fail "-o - made a file named -"
  # Through a symlink the target is replaced and the link stays.
  echo old >"$work/target.txt" && ln -s target.txt "$work/link.txt"
  run 0 "$tool" -o "$work/link.txt" "$ex/letter.pcl"
  is_kind -L "$work/link.txt" && same "$work/target.txt" "$golden/letter.txt"
  ln -s missing.txt "$work/dangling.txt"
  run 0 "$tool" -o "$work/dangling.txt" "$ex/letter.pcl"
  is_kind -L "$work/dangling.txt" && same "$work/missing.txt" "$golden/letter.txt"
  mkdir "$work/dir.txt"
  run 2 "$tool" -o "$work/dir.txt" "$ex/letter.pcl" && says "Is a directory" && is_kind -d "$work/dir.txt"
  no_debris "$work"
}
# A replaced file keeps its mode; a new one gets the umask's.
t_output_mode() {
  local mode
  for mode in 600 444 640 755; do
    echo old >"$work/m$mode.txt" && chmod "$mode" "$work/m$mode.txt"
    run 0 "$tool" -o "$work/m$mode.txt" "$ex/letter.pcl"
    [ "$(stat -c %a "$work/m$mode.txt")" = "$mode" ] || fail "mode $mode became $(stat -c %a "$work/m$mode.txt")"
    same "$work/m$mode.txt" "$golden/letter.txt"
  done
  # Run as root, a replaced file keeps its owner and group.
  if [ "$(id -u)" -eq 0 ]; then
    echo old >"$work/owned.txt" && chown 65534:65534 "$work/owned.txt"
    run 0 "$tool" -o "$work/owned.txt" "$ex/letter.pcl"
    [ "$(stat -c %u:%g "$work/owned.txt")" = 65534:65534 ] || fail "owner became $(stat -c %u:%g "$work/owned.txt")"
  fi
  (umask 027 && run 0 "$tool" -o "$work/new.txt" "$ex/letter.pcl" && run 0 "$tool" -d "$work/newdir" "$ex/letter.pcl")
  [ "$(stat -c %a "$work/new.txt")" = 640 ] || fail "new file has mode $(stat -c %a "$work/new.txt")"
  [ "$(stat -c %a "$work/newdir/letter.txt")" = 640 ] || fail "new -d file has mode $(stat -c %a "$work/newdir/letter.txt")"
  [ "$(stat -c %a "$work/newdir")" = 750 ] || fail "new directory has mode $(stat -c %a "$work/newdir")"
}
# An output that is an input, by any name, is refused before anything is
# written, naming both.  Columns: what the output is, then the command.
t_same_file() {
  cp "$ex/letter.pcl" "$work/x.pcl"
  ln -s x.pcl "$work/sym.pcl" && ln "$work/x.pcl" "$work/hard.pcl"
  mkdir "$work/d" && cp "$ex/letter.pcl" "$work/d/m.txt"
  local cases=(
    "plain|output '$work/x.pcl' is the same file as input '$work/x.pcl'|-o $work/x.pcl $work/x.pcl"
    "symlink|output '$work/sym.pcl' is the same file as input '$work/x.pcl'|-o $work/sym.pcl $work/x.pcl"
    "hard link|output '$work/hard.pcl' is the same file as input '$work/x.pcl'|-o $work/hard.pcl $work/x.pcl"
    "-d|output '$work/d/m.txt' is the same file as input '$work/d/m.txt'|-d $work/d $ex/letter.pcl $work/d/m.txt"
    "stdin|output '$work/x.pcl' is the same file as standard input|-o $work/x.pcl -"
  )
  local row what message args
  for row in "${cases[@]}"; do
    IFS='|' read -r what message args <<<"$row"
    run 4 "$tool" $args <"$work/x.pcl" && says "$message" || fail "case: $what"
    same "$work/x.pcl" "$ex/letter.pcl" && same "$work/d/m.txt" "$ex/letter.pcl"
    [ ! -e "$work/d/letter.txt" ] || fail "case $what wrote an output"
  done
  # Standard output appending to an input would read its own text forever.
  run 4 sh -c '"$0" "$1" >>"$1"' "$tool" "$work/x.pcl" && says "standard output is the same file as input"
  same "$work/x.pcl" "$ex/letter.pcl"
  no_debris "$work" "$work/d"
}
t_batch_parallel() {
  mkdir -p "$work/in" "$work/d1" "$work/d4"
  for i in $(seq 1 40); do cp "$ex/long.pcl" "$work/in/long$i.pcl"; cp "$ex/letter.pcl" "$work/in/letter$i.pcl"; done
  cp "$ex/not_a_letter.txt" "$work/in/"
  run 1 "$tool" -j 1 -d "$work/d1" "$work/in"/* && says "80 converted, 1 not letters, 0 failed"
  run 1 "$tool" -j 4 -d "$work/d4" "$work/in"/*
  diff -r "$work/d1" "$work/d4" && [ "$(ls "$work/d4" | wc -l)" -eq 80 ] && [ ! -e "$work/d4/not_a_letter.txt" ] || fail "-d batches differ"
  same "$work/d4/letter7.txt" "$golden/letter.txt"
  run 1 "$tool" -j 1 "$work/in"/* && mv "$work/out" "$work/seq"
  run 1 "$tool" -j 4 "$work/in"/* && same "$work/out" "$work/seq"
}
# Documents larger than what the pool holds in memory, in order on
# standard output, with messages after the text of their own document.
t_batch_large_in_order() {
  local i
  for i in 1 2 3 4 5 6; do
    awk -v n="$i" 'BEGIN { printf ";%d,\n", n; for (l = 0; l < 20000 * n; l++) printf "letter %d line %d of some length\n", n, l }' >"$work/big$i.pcl"
  done
  local inputs=("$work/big1.pcl" "$work/big2.pcl" "$ex/not_a_letter.txt" "$work/big3.pcl" "$work/big4.pcl" "$work/big5.pcl" "$work/big6.pcl")
  run 1 "$tool" -j 1 "${inputs[@]}" && mv "$work/out" "$work/seq" && mv "$work/err" "$work/seq.err"
  for j in 2 3 7; do
    run 1 "$tool" -j "$j" "${inputs[@]}" && same "$work/out" "$work/seq" && same "$work/err" "$work/seq.err"
  done
  no_debris
}
t_missing_file() {
  run 2 "$tool" "$work/nope.pcl" "$ex/letter.pcl"
  says "pcl2txt: $work/nope.pcl: No such file or directory" && same "$work/out" "$golden/letter.txt"
}
t_not_letter() {
  run 1 "$tool" "$ex/not_a_letter.txt" && silent out && says "pcl2txt: $ex/not_a_letter.txt: not a PC File 5.0 letter"
}
# A letter past 2 GiB (sparse here) opens and is recognised, also where
# long is 32 bits wide.
t_large_file() {
  printf ';1,\nDear Sir\n' >"$work/large.pcl" && truncate -s 3G "$work/large.pcl"
  (cd "$work" && run 0 "$tool" --detect large.pcl) && grep -qx 'large.pcl: PC File 5.0 - Letter' "$work/out"
}
t_directory_input() { run 2 "$tool" "$ex" && says "Is a directory"; }
t_missing_module() {
  run 3 "$tool" --module "$work/none.so" "$ex/letter.pcl" && says "cannot load the module" && says "none.so"
  VS_PCL_MODULE=$work/none.so run 3 "$tool" "$ex/letter.pcl" && says "none.so"
  cp "$build/pcl2txt" "$work/lonely"
  run 3 target "$work/lonely" "$ex/letter.pcl" && says "libvs_pcl.so"
  VS_PCL_MODULE=$build/libvs_pcl.so run 0 target "$work/lonely" "$ex/letter.pcl"
}
# -d makes its directory and the parents; it cannot make one under a file.
t_output_directory() {
  run 0 "$tool" -d "$work/a/b/c/" "$ex/letter.pcl" && same "$work/a/b/c/letter.txt" "$golden/letter.txt"
  (cd "$work" && run 0 "$tool" -d rel/dir "$ex/letter.pcl") && same "$work/rel/dir/letter.txt" "$golden/letter.txt"
  run 0 "$tool" -d "$work/a/b/c" - <"$ex/letter.pcl" && same "$work/a/b/c/stdin.txt" "$golden/letter.txt"
  : >"$work/plain"
  run 2 "$tool" -d "$work/plain/sub" "$ex/letter.pcl" && says "$work/plain/sub: Not a directory"
}
# Every failed write gives status 2 and counts in the summary.
t_write_failures() {
  run 2 "$tool" -o "$work/no/dir/x.txt" "$ex/letter.pcl" && says "$work/no/dir/x.txt"
  [ -w /dev/full ] || return 0
  local args
  for args in --help --version --info; do
    run 2 sh -c '"$0" "$1" >/dev/full' "$tool" "$args" && says "standard output: cannot write: No space left on device" || fail "$args"
  done
  run 2 sh -c '"$0" "$1" >/dev/full' "$tool" "$ex/letter.pcl" && says "standard output: cannot write"
  run 2 sh -c '"$0" -j 4 "$1" "$2" >/dev/full' "$tool" "$ex/long.pcl" "$ex/letter.pcl" && says "0 converted, 0 not letters, 2 failed"
  run 2 sh -c '"$0" -j 2 "$1" "$1" 2>/dev/full' "$tool" "$ex/long.pcl"
  # A closed standard output is a failed write, even when the next file
  # opened (here the spool of standard input) would take its number.
  run 2 sh -c 'cat "$1" | "$0" >&-' "$tool" "$ex/letter.pcl" && says "standard output: cannot write: Bad file descriptor"
}
# Once standard output has failed, nothing more can reach it: the running
# conversion stops at its next line end and the documents after it are not
# opened, but count as failed.  How far the letter
# on standard input was read shows in the offset it shares with this shell.
t_stdout_failure_stops() {
  [ -w /dev/full ] || return 0
  { printf ';1,\n'; yes 'a line of a large letter' | head -c 20000000; } >"$work/big.pcl"
  exec 3<"$work/big.pcl"
  run 2 sh -c '"$0" -j 1 - "$1" "$2" <&3 >/dev/full' "$tool" "$work/nope.pcl" "$ex/not_a_letter.txt"
  local read
  read=$(awk '/^pos:/ { print $2 }' "/proc/$BASHPID/fdinfo/3")
  exec 3<&-
  [ "$read" -lt 1000000 ] || fail "read $read bytes of the letter after standard output failed"
  says "standard output: cannot write: No space left on device" && says "0 converted, 0 not letters, 3 failed"
  [ "$(wc -l <"$work/err")" -eq 2 ] || { cat "$work/err"; fail "more than the write failure and the summary"; }
  # A reader that leaves early, SIGPIPE ignored: the write fails with EPIPE.
  run 2 bash -c 'set -o pipefail; trap "" PIPE; "$0" -j 1 "$1" "$1" | head -c 1' "$tool" "$work/big.pcl"
  says "standard output: cannot write: Broken pipe" && says "0 converted, 0 not letters, 2 failed"
}
# The option messages: status, what standard error says, the arguments.
t_option_messages() {
  opt() {
    local want=$1 message=$2; shift 2
    run "$want" "$tool" "$@" && says "$message" || fail "for: $*"
  }
  opt 4 "unknown option '-z'" -zz
  opt 4 "unknown option '-z'" --detect -zz
  opt 4 "unknown option '--bogus'" --bogus
  opt 4 "unknown option '--bogus'" --bogus=3
  opt 4 "option '--detect' takes no value" --detect=yes
  opt 4 "ambiguous option '--d' (--detect, --directory)" --d x
  opt 4 "option '-o' needs a value" -o
  opt 4 "option '--output' needs a value" --output
  opt 4 "-o needs a file name (- for standard output)" -o '' x
  opt 4 "-d needs a directory name" -d '' x
  opt 4 "unknown encoding 'ebcdic' (cp437, ibm437, 437; latin1, iso-8859-1, l1; raw)" --encoding ebcdic x
  opt 4 "single input" -o a.txt x y
  opt 4 "-o and -d cannot be used together" -o a.txt -d dir x
  opt 4 "standard input can be read only once" - -
  opt 4 "invalid job count '0' (1 to 1024)" -j 0 x
  opt 4 "invalid job count '1025'" -j 1025 x
  opt 4 "invalid buffer size '0' (1 to 2097151 KiB)" --buffer-kib 0 x
  opt 4 "invalid buffer size '2097152'" --buffer-kib 2097152 x
  opt 4 "invalid buffer size '-3'" --buffer-kib -3 x
  mkdir -p "$work/dout"
  opt 4 "would both write" -d "$work/dout" "$ex/letter.pcl" "$work/letter.pcl"
  silent out
}
t_help_version() {
  run 0 "$tool" --help
  for opt in --detect --trace --info --encoding --output --directory --jobs --buffer-kib --loose --module --help --version "Exit status" "loose header"; do
    grep -qF -- "$opt" "$work/out" || fail "--help lacks $opt"
  done
  run 0 "$tool" --version && grep -q '^pcl2txt [0-9]' "$work/out" && grep -q '^libvs_pcl 8.5.8.210.2512230113' "$work/out" || fail "--version"
}
t_info() {
  run 0 "$tool" --info && grep -q 'info  7: 1043' "$work/out" && grep -q 'version: 8.5.8.210.2512230113' "$work/out" \
    && grep -q 'identification: 1043, type 120, "PC File 5.0 - Letter"' "$work/out" || fail "--info"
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
# Near-letters: what the module takes but stored letters never look like.
# Columns: the file's bytes (printf), --detect's verdict, the same with
# --loose.
t_strict_detection() {
  local letter="PC File 5.0 - Letter"
  local cases=(
    ';12,\nX|PC File 5.0 - Letter|'
    ';1234567890,\nX|PC File 5.0 - Letter|'
    ';12,\r\nX|PC File 5.0 - Letter|'
    ';12345678901,\nX|not a letter (loose header: more than 10 digits after '"';'"')|'
    ';,\nX|not a letter (loose header: no number between '"';'"' and '"','"')|'
    ';1a,\nX|not a letter (loose header: '"'a'"' after '"';'"' and the digits, not a digit or '"','"')|'
    ';-1,\nX|not a letter (loose header: '"'-'"' after '"';'"', not a digit or '"','"')|'
    ';12\nbody,more\nrest|not a letter (loose header: byte 0x0A after '"';'"' and the digits, not a digit or '"','"')|'
    'abc;12,xyz\nbody|not a letter (loose header: starts with '"'a'"', not '"';'"')|'
    '\n;3,\nX|not a letter (loose header: starts with byte 0x0A, not '"';'"')|'
    ' ;1,\nX|not a letter (loose header: starts with byte 0x20, not '"';'"')|'
    ';12,\n|not a letter|not a letter'
    'no separator here\n|not a letter|not a letter'
  )
  local row bytes strict loose
  for row in "${cases[@]}"; do
    IFS='|' read -r bytes strict loose <<<"$row"
    printf "$bytes" >"$work/near"
    local status=0
    [ "$strict" = "$letter" ] || status=1
    run "$status" "$tool" --detect "$work/near" && [ "$(cat "$work/out")" = "$work/near: $strict" ] \
      || fail "strict: $bytes gave $(cat "$work/out")"
    # Not converted without --loose; --loose takes what the module takes.
    run "$status" "$tool" "$work/near" || fail "conversion: $bytes"
    [ "$status" -eq 0 ] || silent out || fail "converted: $bytes"
    [ "$status" -eq 0 ] || [ "$strict" = "not a letter" ] || says "not a letter (loose header: " || fail "message: $bytes"
    loose=${loose:-$letter}
    status=0
    [ "$loose" = "$letter" ] || status=1
    run "$status" "$tool" --loose --detect "$work/near" && [ "$(cat "$work/out")" = "$work/near: $loose" ] \
      || fail "loose: $bytes gave $(cat "$work/out")"
    run "$status" "$tool" --loose --trace "$work/near"
  done
}
# Real programs: the module takes most of them; pcl2txt takes none.
t_executables() {
  local programs=("$build/pcl2txt" "$build/libvs_pcl.so") p
  for p in /bin/sh /usr/bin/env /usr/bin/cmp /usr/bin/awk; do [ -f "$p" ] && programs+=("$(readlink -f "$p")"); done
  for p in "${programs[@]}"; do
    run 1 "$tool" --detect "$p" && grep -q ": not a letter" "$work/out" || fail "--detect took $p"
    run 1 "$tool" -o "$work/prog.txt" "$p" && [ ! -e "$work/prog.txt" ] || fail "converted $p"
  done
  run 1 "$tool" -d "$work/progs" "${programs[@]}" "$ex/letter.pcl" && says "1 converted, ${#programs[@]} not letters, 0 failed"
  [ "$(ls "$work/progs")" = letter.txt ] || fail "-d wrote $(ls "$work/progs")"
}
# A batch to a directory, one -o over an existing file and one from a pipe,
# each interrupted at random moments by SIGINT, SIGTERM or SIGKILL: the
# status tells the signal, no temporary file remains, and every output
# that exists is whole (or, for -o, the old file is untouched).
t_interrupt() {
  local i
  mkdir "$work/in" "$work/ref"
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 800000; l++) printf "line %d of a letter long enough to take a while\n", l }' >"$work/in/a.pcl"
  for i in b c d; do cp "$work/in/a.pcl" "$work/in/$i.pcl"; done
  run 0 "$tool" -j 1 -d "$work/ref" "$work/in"/*.pcl
  # start KIND: starts one run in the background; $pid is its process.
  start() {
    rm -rf "$work/out.d" && mkdir "$work/out.d"
    echo old >"$work/out.d/old.txt"
    case $1 in
      batch) "$tool" -j 2 -d "$work/out.d" "$work/in"/*.pcl 2>/dev/null & ;;
      output) "$tool" -o "$work/out.d/old.txt" "$work/in/a.pcl" & ;;
      pipe) cat "$work/in/a.pcl" | "$tool" -o "$work/out.d/old.txt" - & ;;
    esac
    pid=$!
  }
  RANDOM=7
  local sig kind round pid got f name ms began
  for kind in batch output pipe; do
    # The signals come at moments spread over one whole run's time.
    began=$(date +%s%N)
    start "$kind"
    wait "$pid" || fail "$kind: uninterrupted run failed"
    ms=$((($(date +%s%N) - began) / 1000000 + 1))
    for sig in INT TERM KILL; do
      local want=$((128 + $(kill -l "$sig")))
      for round in 1 2 3 4; do
        start "$kind"
        local delay=$((RANDOM % ms))
        sleep "$((delay / 1000)).$(printf %03d $((delay % 1000)))"
        kill -s "$sig" "$pid" 2>/dev/null || true
        got=0
        wait "$pid" 2>/dev/null || got=$?
        [ "$got" -eq "$want" ] || [ "$got" -eq 0 ] || fail "$kind $sig after $delay ms: status $got"
        no_debris "$work/out.d"
        for f in "$work/out.d"/*.txt; do
          name=$(basename "$f")
          if [ "$name" = old.txt ]; then
            [ "$(cat "$f")" = old ] || cmp -s "$f" "$work/ref/a.txt" || fail "$kind $sig: old.txt is neither old nor whole"
          else
            same "$f" "$work/ref/$name" || fail "$kind $sig: $name is not whole"
          fi
        done
      done
    done
  done
}
# The progress line of a batch on a terminal is erased before any message
# and shows the file just finished.
t_progress() {
  command -v script >/dev/null || return 0
  mkdir "$work/in"
  for i in $(seq 1 25); do cp "$ex/letter.pcl" "$work/in/l$i.pcl"; done
  cp "$ex/not_a_letter.txt" "$work/in/m.pcl"
  script -qec "'$tool' -j 1 -d '$work/o' '$work/in'/*.pcl" /dev/null >"$work/tty" </dev/null
  grep -qF "25/26 $work/in/l9.pcl" "$work/tty" || fail "no progress line naming the file: $(head -c 300 "$work/tty" | cat -v)"
  # Every message starts on a line of its own, the progress line erased.
  if grep -a 'pcl2txt: ' "$work/tty" | tr '\r' '\n' | grep -a 'pcl2txt: .*pcl2txt: '; then
    fail "a message shares the line with the progress"
  fi
  tr '\r' '\n' <"$work/tty" | grep -qa "^$(printf '\033')\[Kpcl2txt: $work/in/m.pcl: not a PC File" || fail "message not after an erase: $(cat -v "$work/tty" | head -c 600)"
}

# A large letter is converted in pieces on several jobs: the text must be
# the same as with one job, byte for byte, wherever the cuts fall.  The
# letters are dense with what a cut must respect (dots one and two bytes
# before line feeds, dot commands, CR LF, a line longer than a piece), or
# random bytes, or have no line feed at all; standard input is spooled and
# cut too.
t_split_same_as_one_job() {
  local hazards f
  hazards="$(printf 'a.\n.G\nR..\n..\n.FF\r\n.\r\ntext .GR line\n  .EG x\n.\n\n')"
  { printf ';5,\r\n'; yes "$hazards" | head -c 3000000; head -c 700000 /dev/zero | tr '\0' w
    yes "$hazards" | head -c 3000000; } >"$work/hazards.pcl"
  { printf ';1,\n'; head -c 6000000 /dev/urandom; } >"$work/random.pcl"
  { printf ';1,\n'; head -c 5000000 /dev/zero | tr '\0' n; } >"$work/oneline.pcl"
  for f in hazards random oneline; do
    run 0 "$tool" -j 1 "$work/$f.pcl" && mv "$work/out" "$work/$f.j1"
    run 0 "$tool" -j 4 "$work/$f.pcl" && same "$work/out" "$work/$f.j1"
    run 0 "$tool" -j 3 -o "$work/$f.txt" "$work/$f.pcl" && same "$work/$f.txt" "$work/$f.j1"
  done
  run 0 "$tool" -j 4 - <"$work/hazards.pcl" && same "$work/out" "$work/hazards.j1"
  no_debris "$work"
  # Trace and detect see the letter whole.
  local mode
  for mode in --trace --detect; do
    run 0 "$tool" -j 1 $mode "$work/hazards.pcl" && mv "$work/out" "$work/mode.j1"
    run 0 "$tool" -j 4 $mode "$work/hazards.pcl" && same "$work/out" "$work/mode.j1"
  done
}

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=($(declare -F | awk '{print $3}' | grep '^t_' | sed 's/^t_//'))
passed=0 failed=0
for name in "${cases[@]}"; do
  # Each case in a fresh directory, with its own TMPDIR for spooled inputs
  # and held outputs, so that debris would show.
  work=$base/$name
  mkdir -p "$work/tmp"
  export TMPDIR=$work/tmp
  if (set -e; cd "$work" && "t_$name") && [ ! -e "$work/failed" ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
