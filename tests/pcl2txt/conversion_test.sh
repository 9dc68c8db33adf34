#!/usr/bin/env bash
# End-to-end tests of pcl2txt: golden outputs, strict recognition, options
# and their messages, batches in order, and conversion in pieces.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/../support/case_runner.sh"
cli_setup "$1" "$2"
shift 2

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
# Every byte 128 to 255 decodes as iconv's table of the same name does,
# under each of the encoding's names; the five bytes Windows-1252 leaves
# undefined (iconv refuses them) are the C1 controls Latin-1 makes of them.
t_code_page_tables() {
  { printf ';1,\n'; for i in $(seq 128 255); do printf "\\x$(printf %x "$i")"; done; printf '\n'; } >"$work/high.pcl"
  local names name c
  for names in "CP437 ibm437 437" "CP850 ibm850 850" "CP852 ibm852 852" "CP865 ibm865 865" \
    "CP866 ibm866 866" "CP1252 windows-1252 1252" "ISO-8859-1 latin1 l1"; do
    local undefined=''
    [ "${names%% *}" = CP1252 ] && undefined='\201\215\217\220\235'
    tail -c +5 "$work/high.pcl" | tr -d "$undefined" | iconv -f "${names%% *}" -t UTF-8 >"$work/iconv"
    for name in $names; do
      run 0 "$tool" -e "$name" "$work/high.pcl"
      if [ "${names%% *}" = CP1252 ]; then
        for c in 81 8d 8f 90 9d; do
          grep -q "$(printf "\\xc2\\x$c")" "$work/out" || fail "$name: byte 0x$c is not U+00${c^^}"
        done
        LC_ALL=C sed -i 's/\xc2\x81//; s/\xc2\x8d//; s/\xc2\x8f//; s/\xc2\x90//; s/\xc2\x9d//' "$work/out"
      fi
      same "$work/out" "$work/iconv" || fail "$name"
    done
  done
}
t_detect() {
  (cd "$ex" && run 1 "$tool" --detect letter.pcl accents_crlf.pcl long.pcl not_a_letter.txt)
  same "$work/out" "$golden/detect.txt" && says "3 letters, 1 not a letter, 0 failed"
  # A count of one in the singular, any other in the plural.
  (cd "$ex" && run 1 "$tool" --detect letter.pcl not_a_letter.txt not_a_letter.txt) && says "pcl2txt: 1 letter, 2 not letters, 0 failed"
}
t_trace() { run 0 "$tool" --trace "$ex/letter.pcl" && same "$work/out" "$golden/letter.trace"; }
t_batch_parallel() {
  mkdir -p "$work/in" "$work/d1" "$work/d4"
  for i in $(seq 1 40); do cp "$ex/long.pcl" "$work/in/long$i.pcl"; cp "$ex/letter.pcl" "$work/in/letter$i.pcl"; done
  cp "$ex/not_a_letter.txt" "$work/in/"
  run 1 "$tool" -j 1 -d "$work/d1" "$work/in"/* && says "80 converted, 1 not a letter, 0 failed"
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
t_not_letter() {
  run 1 "$tool" "$ex/not_a_letter.txt" && silent out && says "pcl2txt: $ex/not_a_letter.txt: not a PC File 5.0 letter"
}
t_missing_module() {
  run 3 "$tool" --module "$work/none.so" "$ex/letter.pcl" && says "cannot load the module" && says "none.so"
  VS_PCL_MODULE=$work/none.so run 3 "$tool" "$ex/letter.pcl" && says "none.so"
  # Without either, the module in its folder under the host library's, as
  # installed, else beside the library, as built; missing, the error names
  # the installed place.  (The emulator sets the guest's library path itself.)
  [ ${#emulator[@]} -eq 0 ] || skip "the emulator sets the library path itself"
  mkdir -p "$work/lonely/vs_pcl" "$work/built"
  cp "$build/pcl2txt" "$build/libvs_pcl_host.so.1" "$work/lonely/"
  LD_LIBRARY_PATH=$work/lonely run 3 target "$work/lonely/pcl2txt" "$ex/letter.pcl" &&
    says "$work/lonely/vs_pcl/libvs_pcl.so"
  cp "$build/libvs_pcl.so" "$work/lonely/vs_pcl/"
  LD_LIBRARY_PATH=$work/lonely run 0 target "$work/lonely/pcl2txt" "$ex/letter.pcl"
  cp "$build/pcl2txt" "$build/libvs_pcl_host.so.1" "$build/libvs_pcl.so" "$work/built/"
  LD_LIBRARY_PATH=$work/built run 0 target "$work/built/pcl2txt" "$ex/letter.pcl"
}
# Once standard output has failed, nothing more can reach it: the running
# conversion stops at its next line end and the documents after it are not
# opened, but count as failed.  How far the letter was read shows in a bad
# sector planted 2 MB in: a run that read on would strike it, and the fault
# preload logs each fault that strikes.
t_stdout_failure_stops() {
  [ -w /dev/full ] || skip "no /dev/full"
  [ ${#emulator[@]} -eq 0 ] || skip "no preloading under an emulator"
  { printf ';1,\n'; yes 'a line of a large letter' | head -c 20000000; } >"$work/big.pcl"
  local faulty=(env LD_PRELOAD="$build/tests/libvs_pcl_faults.so" VS_PCL_FAULT_PREAD_EIO_AT=2000000 VS_PCL_FAULT_LOG="$work/faults")
  local args
  while read -r args; do
    rm -f "$work/faults"
    run 2 "${faulty[@]}" sh -c '"$0" '"$args"' <"$1" >/dev/full' "$tool" "$work/big.pcl" "$work/nope.pcl" "$ex/not_a_letter.txt"
    [ ! -e "$work/faults" ] || fail "$args: read the letter on after standard output failed"
    says "standard output: cannot write: No space left on device"
  done <<'ROWS'
-j 1 - "$2" "$3"
-j 4 - "$2" "$3"
--trace -
--trace "$1"
ROWS
  run 2 sh -c '"$0" -j 1 - "$1" "$2" <"$3" >/dev/full' "$tool" "$work/nope.pcl" "$ex/not_a_letter.txt" "$work/big.pcl"
  says "0 converted, 0 not letters, 3 failed"
  [ "$(wc -l <"$work/err")" -eq 2 ] || { cat "$work/err"; fail "more than the write failure and the summary"; }
  # A reader that leaves early, SIGPIPE ignored: the write fails with EPIPE.
  run 2 bash -c 'set -o pipefail; trap "" PIPE; "$0" -j 1 "$1" "$1" | head -c 1' "$tool" "$work/big.pcl"
  says "standard output: cannot write: Broken pipe" && says "0 converted, 0 not letters, 2 failed"
}
# The documents converted ahead of their turn stop too, at their next line
# end, not at their turn.  The first document is one long line, which
# converts to its end once started; its first text comes after a run of
# spaces, which it holds, so that the others are running by then.  The
# rest of its line is dots, which convert at a quarter of the others'
# speed: the others would pass a bad sector planted 20 MB in, beyond the
# first document's end, long before their turn, if they converted on after
# standard output failed (the fault preload logs each fault that strikes).
t_stdout_failure_stops_ahead() {
  [ -w /dev/full ] || skip "no /dev/full"
  [ ${#emulator[@]} -eq 0 ] || skip "no preloading under an emulator"
  local i big=("$work/big1.pcl")
  { printf ';1,\n'; head -c 1000000 /dev/zero | tr '\0' ' '; head -c 18000000 /dev/zero | tr '\0' .; echo; } >"$work/big1.pcl"
  for i in 2 3 4; do
    { printf ';1,\n'; yes "a line $i of a large letter" | head -c 40000000; } >"$work/big$i.pcl"
    big+=("$work/big$i.pcl")
  done
  run 2 env LD_PRELOAD="$build/tests/libvs_pcl_faults.so" VS_PCL_FAULT_PREAD_EIO_AT=20000000 \
    VS_PCL_FAULT_LOG="$work/faults" sh -c '"$0" -j 4 "$@" >/dev/full' "$tool" "${big[@]}"
  says "standard output: cannot write: No space left on device" && says "0 converted, 0 not letters, 4 failed"
  [ ! -e "$work/faults" ] || fail "a document ahead converted on after standard output failed"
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
  opt 4 "unknown encoding 'ebcdic' (cp437, ibm437, 437; cp850, ibm850, 850; cp852, ibm852, 852; cp865, ibm865, 865; cp866, ibm866, 866; cp1252, windows-1252, 1252; latin1, iso-8859-1, l1; raw)" --encoding ebcdic x
  opt 4 "single input" -o a.txt x y
  opt 4 "-o and -d cannot be used together" -o a.txt -d dir x
  opt 4 "standard input can be read only once" - -
  opt 4 "invalid job count '0' (1 to 1024)" -j 0 x
  opt 4 "invalid job count '1025'" -j 1025 x
  opt 4 "invalid buffer size '0' (1 to 2097151 KiB)" --buffer-kib 0 x
  opt 4 "invalid buffer size '2097152'" --buffer-kib 2097152 x
  opt 4 "invalid buffer size '-3'" --buffer-kib -3 x
  # Digits only: no sign, no blanks, nothing after them, nothing too large.
  local value
  for value in ' 4' '+3' '4 ' '4x' '' '0x10' '99999999999999999999'; do
    opt 4 "invalid job count '$value' (1 to 1024)" -j "$value" x
    opt 4 "invalid buffer size '$value' (1 to 2097151 KiB)" --buffer-kib "$value" x
  done
  silent out
}
t_help_version() {
  run 0 "$tool" --help
  for opt in --detect --trace --info --encoding --output --directory --jobs --buffer-kib --loose --module --help --version "Exit status" "loose header"; do
    grep -qF -- "$opt" "$work/out" || fail "--help lacks $opt"
  done
  local version
  version=$(module_version)
  run 0 "$tool" --version && grep -q '^pcl2txt [0-9]' "$work/out" && grep -qF "libvs_pcl $version (" "$work/out" || fail "--version"
}
# The version the header says the module's marker holds.
module_version() {
  local version
  version=$(sed -n 's/^#define VW_MODULE_VERSION "\(.*\)"$/\1/p' "$src/include/vs_pcl/vs_pcl.h")
  [ -n "$version" ] || fail "no VW_MODULE_VERSION in vs_pcl.h"
  echo "$version"
}
t_info() {
  local version
  version=$(module_version)
  run 0 "$tool" --info && grep -q 'info  7: 1043' "$work/out" && grep -qxF "version: $version" "$work/out" \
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
# The progress line of a batch on a terminal: count, share, rate and time
# left, and the file just finished, quoted when its name could drive the
# terminal; redrawn at most ten times a second, erased before any message
# and at the end.  The names that drive the terminal are FIFOs fed a while
# after the start, so that the line is drawn for them.
t_progress() {
  needs script
  script -qec true /dev/null </dev/null >/dev/null 2>&1 || skip "script cannot open a terminal here"
  # feed FIFO: the letter into FIFO 0.3 s after pcl2txt opens it, so that
  # its line is due however fast the files before it went; given up after
  # a while should nothing open it (the run failed before it), so that the
  # case ends.
  feed() {
    timeout 30 sh -c 'exec 3>"$2"; sleep 0.3; exec cat "$1" >&3' feed "$ex/letter.pcl" "$1" || true
  }
  mkdir "$work/in"
  for i in $(seq 1 25); do cp "$ex/letter.pcl" "$work/in/l$i.pcl"; done
  cp "$ex/not_a_letter.txt" "$work/in/m.pcl"
  local esc=$'\033' nl=$'\n'
  local escaped="$work/in/z1${esc}[7mx.pcl" newline="$work/in/z2${nl}l.pcl"
  mkfifo "$escaped" "$newline"
  { feed "$escaped"; feed "$newline"; } &
  local status=0
  script -qec "stty cols 500; '$tool' -j 1 -d '$work/o' '$work/in'/*.pcl" /dev/null >"$work/tty" </dev/null || status=$?
  wait
  [ "$status" -eq 1 ] || fail "status $status, wanted 1 (one input is not a letter)"
  grep -qaE "pcl2txt: 27/28 \(96%\), [0-9]+/s, 0:0[0-9] left '$work/in/z1'" "$work/tty" &&
    grep -qaF "left '$work/in/z1'\$'\\033''[7mx.pcl'" "$work/tty" ||
    fail "no progress line for the ESC name, quoted: $(cat -v "$work/tty" | head -c 600)"
  grep -qaF "/28 (100%), " "$work/tty" && grep -qaF "'$work/in/z2'\$'\\n''l.pcl'" "$work/tty" ||
    fail "newline name not quoted: $(cat -v "$work/tty" | grep -a 'l\.pcl' | tail -3)"
  if grep -qaF "z1${esc}[7m" "$work/tty"; then fail "a raw escape sequence from a name reached the terminal"; fi
  # Every message starts on a line of its own, the progress line erased;
  # the summary ends the run on a line of its own.
  if grep -a 'pcl2txt: ' "$work/tty" | tr '\r' '\n' | grep -a 'pcl2txt: .*pcl2txt: '; then
    fail "a message shares the line with the progress"
  fi
  tr '\r' '\n' <"$work/tty" | grep -qa "^$(printf '\033')\[Kpcl2txt: 27 converted, 1 not a letter, 0 failed" ||
    fail "the summary does not follow an erase: $(cat -v "$work/tty" | tail -c 300)"
  # 600 ms and more of the run: a line a tenth of a second at most, and
  # never one a file.
  local draws
  draws=$(grep -ao $'\r''pcl2txt: [0-9]*/28' "$work/tty" | wc -l)
  [ "$draws" -ge 2 ] && [ "$draws" -le 12 ] || fail "drawn $draws times"
  # -q: no line at all, nor a summary, however long the run.
  mkfifo "$work/in/slow.pcl"
  feed "$work/in/slow.pcl" &
  script -qec "'$tool' -q -j 1 -d '$work/q' '$work/in'/l*.pcl '$work/in/slow.pcl'" /dev/null >"$work/tty" </dev/null
  wait
  if grep -qa 'pcl2txt' "$work/tty"; then fail "-q printed: $(cat -v "$work/tty" | head -c 200)"; fi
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

# The tool converts through the host library: it compiles no way of its
# own to cut a letter into pieces.
t_no_piece_engine_of_its_own() {
  [ ${#emulator[@]} -eq 0 ] || skip "symbol checks run on the native build"
  needs nm
  nm -C "$tool" >"$work/symbols" || fail "nm cannot read $tool"
  if grep -E 'NextCut|FindCut|PieceFile|ConvertInPieces|PieceRun' "$work/symbols"; then
    fail "pcl2txt holds cutting code"
  fi
}

# A read that fails well inside a letter converted in pieces fails the
# input with its cause, and an output file is not kept, new or old.
t_read_error_in_pieces() {
  [ ${#emulator[@]} -eq 0 ] || skip "no preloading under an emulator"
  { printf ';1,\n'; yes 'a line of a letter with a bad sector' | head -c 10000000; } >"$work/big.pcl"
  echo old >"$work/old.txt"
  local args
  while read -r args; do
    rm -f "$work/faults"
    LD_PRELOAD=$build/tests/libvs_pcl_faults.so VS_PCL_FAULT_PREAD_EIO_AT=6000000 VS_PCL_FAULT_LOG=$work/faults \
      run 2 "$tool" -j 4 $args "$work/big.pcl" && says "pcl2txt: $work/big.pcl: Input/output error" || fail "for: $args"
    grep -q pread_eio "$work/faults" || fail "no read failed: $args"
  done <<ROWS
-o $work/new.txt
-o $work/old.txt
-o -
ROWS
  [ ! -e "$work/new.txt" ] || fail "a partial new.txt was kept"
  [ "$(cat "$work/old.txt")" = old ] || fail "old.txt was replaced"
  no_debris "$work"
}

run_cases "$@"
