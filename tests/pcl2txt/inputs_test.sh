#!/usr/bin/env bash
# End-to-end tests of pcl2txt's inputs as they come: standard input at its
# offset or closed, pipes and spools, letters past 4 GiB, and the resources
# a run may lack (threads, descriptors, a broken TMPDIR).
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_inputs_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/../support/case_runner.sh"
cli_setup "$1" "$2"
shift 2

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
  cat "$ex/letter.pcl" | TMPDIR=$work/none run 2 "$tool" && says "pcl2txt: -: cannot spool to $work/none (TMPDIR): No such file or directory"
}

# A pipe whose writer sends the letter in parts, with pauses between them,
# is read over many reads, short ones included: the spool and recognition
# both wait for the end, not for a full read.  The first part ends inside
# the header line.
t_pipe_in_parts() {
  local size
  size=$(stat -c %s "$ex/long.pcl")
  printf -- '-: PC File 5.0 - Letter\n' >"$work/detect.want"
  local args want
  while read -r args want; do
    {
      head -c 2 "$ex/long.pcl"; sleep 0.2
      tail -c +3 "$ex/long.pcl" | head -c 5000; sleep 0.2
      tail -c +5003 "$ex/long.pcl" | head -c $((size / 2)); sleep 0.2
      tail -c +$((5003 + size / 2)) "$ex/long.pcl"
    } | run 0 "$tool" $args
    same "$work/out" "$want" || fail "for: $args"
  done <<ROWS
-j1 $golden/long.txt
--detect $work/detect.want
ROWS
  no_debris
}
# A spool that cannot take the whole input (a file size limit, SIGXFSZ
# ignored; a full TMPDIR) fails the input instead of converting the letter
# as far as the spool got.
spool_letter() {
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 12000; l++) printf "line %d of a letter larger than the spool may be\n", l }' >"$work/big.pcl"
}
t_spool_cut_short() {
  spool_letter
  run 2 bash -c 'set -o pipefail; trap "" XFSZ; cat "$1" | (ulimit -f 100; exec "$0") | cat' "$tool" "$work/big.pcl"
  says "pcl2txt: -: cannot spool to $TMPDIR (TMPDIR): File too large"
  silent out
  no_debris
}
t_spool_in_a_full_tmpdir() {
  [ "$(id -u)" -eq 0 ] || skip "mounting a small TMPDIR needs root"
  spool_letter
  local full=$work/full
  mkdir "$full" && mount -t tmpfs -o size=64k tmpfs "$full" || skip "cannot mount tmpfs"
  trap "umount '$full'" EXIT
  cat "$work/big.pcl" | TMPDIR=$full run 2 "$tool"
  says "pcl2txt: -: cannot spool to $full (TMPDIR): No space left on device"
  [ -z "$(ls -A "$full")" ] || fail "left in the full TMPDIR: $(ls -A "$full")"
  silent out
  no_debris
}
# A module that cannot have its buffer (far more than an address-space
# limit leaves) fails the input as out of memory, in every mode and in
# pieces.  A sanitizer's runtime reserves more than the limit leaves, and an
# emulator does not pass the limit on.
t_buffer_out_of_reach() {
  if [ -n "${VS_PCL_SANITIZED:-}" ] || [ ${#emulator[@]} -gt 0 ]; then
    skip "under a sanitizer or an emulator"
  fi
  { printf ';1,\n'; yes 'a line of a letter cut into pieces' | head -c 6000000; } >"$work/big.pcl"
  local input args
  while read -r input args; do
    run 2 bash -c 'ulimit -v 1048576; exec "$0" "$@"' "$tool" --buffer-kib 2097151 $args "$input" \
      && says "pcl2txt: $input: out of memory" && silent out || fail "for: $args $input"
  done <<ROWS
$ex/letter.pcl -j1
$ex/letter.pcl --detect
$ex/letter.pcl --trace
$work/big.pcl -j4
ROWS
}
# Pieces that begin and end past 4 GiB: a sparse letter whose hole holds a
# line feed every 512 MiB, so that it converts on several jobs, and whose
# text after the hole comes out.  On a private tmpfs, which reads a hole
# without filling the page cache; an emulator would take minutes over it.
t_pieces_past_4gib() {
  [ "$(id -u)" -eq 0 ] || skip "mounting a private tmpfs needs root"
  [ ${#emulator[@]} -eq 0 ] || skip "too slow under an emulator"
  mkdir "$work/fs"
  mount -t tmpfs -o size=1m tmpfs "$work/fs" || skip "cannot mount tmpfs"
  trap "umount '$work/fs'" EXIT
  local big=$work/fs/big.pcl i
  printf ';1,\nbefore the hole\n' >"$big"
  for i in 1 2 3 4 5 6 7; do
    printf '\n' | dd of="$big" bs=1 seek=$((i * 512 * 1024 * 1024)) conv=notrunc status=none
  done
  truncate -s $((4 * 1024 * 1024 * 1024 + 100)) "$big"
  printf 'after the hole %d\n' 1 2 3 >>"$big"
  run 0 "$tool" -j 4 "$big"
  { echo 'before the hole'; printf '\n%.0s' 1 2 3 4 5 6 7; printf 'after the hole %d\n' 1 2 3; } >"$work/want"
  same "$work/out" "$work/want"
}
# Standard input as it is handed over: a regular file from the offset an
# earlier reader left it at (text, pieces and recognition alike), and a
# closed one is a read failure, not an empty input.
t_standard_input() {
  # From byte 0 the first line is a header of its own and the rest its body.
  printf ';9,read by the shell\n' >"$work/two.pcl"
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 200000; l++) printf "line %d of the letter after the offset\n", l }' >"$work/letter.pcl"
  cat "$work/letter.pcl" >>"$work/two.pcl"
  "$tool" -j 1 "$work/letter.pcl" >"$work/text.want"
  printf -- '-: PC File 5.0 - Letter\n' >"$work/detect.want"
  local args want
  while read -r args want; do
    { read -r _; run 0 "$tool" $args; } <"$work/two.pcl"
    same "$work/out" "$work/$want" || fail "from the offset: $args"
  done <<'ROWS'
-j1 text.want
-j4 text.want
--detect detect.want
ROWS
  run 2 "$tool" <&- && says "pcl2txt: -: Bad file descriptor"
  run 2 "$tool" --detect <&- && says "pcl2txt: -: Bad file descriptor"
}

# --detect reads what recognition needs, of a stream as of a file: the
# first 64 KiB and a byte more.  A header line that ends within them gets
# the verdict of the whole input, one that ends later is no letter.
t_detect_reads_only_the_start() {
  local pad=$((64 * 1024 - 4))  # ";1," and the pad: the line feed is byte 64 KiB - 1, then 64 KiB
  awk -v n=$pad 'BEGIN { printf ";1,"; for (i = 0; i < n; i++) printf "x"; printf "\nbody\n" }' >"$work/fits.pcl"
  awk -v n=$((pad + 1)) 'BEGIN { printf ";1,"; for (i = 0; i < n; i++) printf "x"; printf "\nbody\n" }' >"$work/longer.pcl"
  local name want how
  while read -r name want; do
    for how in file pipe; do
      case $how in
        file) run "$want" timeout 20 "$tool" --detect "$name" ;;
        pipe) cat "$name" 2>/dev/null | run "$want" timeout 20 "$tool" --detect ;;
      esac
    done
  done <<'ROWS'
fits.pcl 0
longer.pcl 1
/dev/urandom 1
ROWS
  # Endless streams: the verdict comes, and nothing is spooled.
  { printf ';1,\n'; yes; } | run 0 timeout 20 "$tool" --detect && grep -qx -- '-: PC File 5.0 - Letter' "$work/out" || fail "endless letter"
  yes | run 1 timeout 20 "$tool" --detect
  no_debris
}

# Letters of 4 GiB and around it (sparse) get one verdict, whole or in
# pieces or only recognised: a letter.  The text before the hole is long
# enough that the conversion ends at SIGPIPE instead of reading the hole.
t_letters_past_4gib() {
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 40000; l++) printf "line %d before the hole\n", l }' >"$work/big.pcl"
  truncate -s 4G "$work/big.pcl"
  [ "$(stat -c %b "$work/big.pcl")" -lt 100000 ] || skip "no sparse files here"
  local size args
  for size in $((4 * 1024 * 1024 * 1024 - 1)) $((4 * 1024 * 1024 * 1024)) $((4 * 1024 * 1024 * 1024 + 2)); do
    truncate -s "$size" "$work/big.pcl"
    for args in -j1 -j4; do
      "$tool" "$args" "$work/big.pcl" 2>"$work/err" | head -n 1 >"$work/out"
      [ "$(cat "$work/out")" = "line 0 before the hole" ] || fail "$size bytes, $args: $(cat "$work/err")"
    done
    (cd "$work" && run 0 "$tool" --detect big.pcl) && grep -qx 'big.pcl: PC File 5.0 - Letter' "$work/out" || fail "$size bytes, --detect"
  done
}

# What a run may lack: threads (an address-space limit, a limit on
# processes), spill files for held text (no TMPDIR, a full one, few
# descriptors).  Each costs speed, never text: every letter converts, in
# order and whole.  One case each: lacking LACK, a batch and a large
# letter convert as with nothing lacking.
lacking() {
  local lack=$1 limit full=
  # A sanitizer's runtime reserves more address space than the limit
  # leaves, and an emulator does not pass the limit on.  An emulator's own
  # threads count against a limit on processes, so it fails before the
  # program it runs can show how it copes; so does the leak checker of a
  # sanitizer, which needs a thread of its own at exit.
  case $lack in
    address_space | processes)
      [ -z "${VS_PCL_SANITIZED:-}" ] && [ ${#emulator[@]} -eq 0 ] || skip "under a sanitizer or an emulator"
      ;;
  esac
  # The limit on processes binds only an ordinary user (and counts the
  # processes of every case run as that user); a full TMPDIR is a small
  # tmpfs mounted here.
  case $lack in
    processes | full_tmpdir) [ "$(id -u)" -eq 0 ] || skip "needs root" ;;
  esac
  mkdir "$work/in"
  local i
  for i in $(seq -w 1 30); do
    awk -v n="$i" 'BEGIN { printf ";1,\n"; for (l = 0; l < 3000; l++) printf "letter %s line %d of some text\n", n, l }' >"$work/in/m$i.pcl"
  done
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 200000; l++) printf "line %d of a large letter\n", l }' >"$work/in/large.pcl"
  "$tool" -j 1 "$work/in"/m*.pcl >"$work/batch.want" 2>/dev/null
  "$tool" -j 1 "$work/in/large.pcl" >"$work/large.want"
  local as=() runs=$tool
  case $lack in
    address_space) limit="ulimit -v 100000" ;;
    processes)
      chmod a+x "$base" && chmod -R a+rX "$work" && chmod 777 "$work" "$TMPDIR"
      others_tool
      as=("${as_other[@]}") runs=$other_tool limit="ulimit -u 4"
      ;;
    no_tmpdir) limit="export TMPDIR=$work/none" ;;
    full_tmpdir)
      full=$work/full && mkdir "$full" && mount -t tmpfs -o size=64k tmpfs "$full" || skip "cannot mount tmpfs"
      trap "umount '$full'" EXIT
      head -c 1M /dev/zero >"$full/filler" 2>/dev/null || true
      limit="export TMPDIR=$full"
      ;;
    descriptors) limit="ulimit -n 30" ;;
  esac
  "${as[@]}" bash -c "$limit; \"\$0\" \"\$1\"/m*.pcl >\"\$2/batch.out\" 2>\"\$2/err\"; echo \$? >\"\$2/status\"" "$runs" "$work/in" "$work"
  [ "$(cat "$work/status")" = 0 ] || fail "$lack, batch: status $(cat "$work/status"): $(head -3 "$work/err")"
  same "$work/batch.out" "$work/batch.want" || fail "$lack, batch"
  "${as[@]}" bash -c "$limit; \"\$0\" \"\$1\"/large.pcl >\"\$2/large.out\" 2>\"\$2/err\"; echo \$? >\"\$2/status\"" "$runs" "$work/in" "$work"
  [ "$(cat "$work/status")" = 0 ] || fail "$lack, large: status $(cat "$work/status"): $(head -3 "$work/err")"
  same "$work/large.out" "$work/large.want" || fail "$lack, large"
}
t_lacking_address_space() { lacking address_space; }
t_lacking_processes() { lacking processes; }
t_lacking_tmpdir() { lacking no_tmpdir; }
t_lacking_room_in_tmpdir() { lacking full_tmpdir; }
t_lacking_descriptors() { lacking descriptors; }
t_missing_file() {
  run 2 "$tool" "$work/nope.pcl" "$ex/letter.pcl"
  says "pcl2txt: $work/nope.pcl: No such file or directory" && same "$work/out" "$golden/letter.txt"
}
# A letter past 2 GiB (sparse here) opens and is recognised, also where
# long is 32 bits wide.
t_large_file() {
  printf ';1,\nDear Sir\n' >"$work/large.pcl" && truncate -s 3G "$work/large.pcl"
  (cd "$work" && run 0 "$tool" --detect large.pcl) && grep -qx 'large.pcl: PC File 5.0 - Letter' "$work/out"
}
t_directory_input() {
  run 2 "$tool" "$ex" && says "$ex: is a folder (-r converts what it holds)"
  run 2 "$tool" --detect "$ex" && says "$ex: is a folder (-r reads what it holds)"
}

run_cases "$@"
