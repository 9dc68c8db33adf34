#!/usr/bin/env bash
# pcl2txt.exe's main cases, under wine, against the goldens the Linux cases
# use: conversion, -d, --detect, not a letter, the same file, a read-only
# output, the manifest's hash, archives refused, names outside ASCII, and
# Ctrl-C leaving no debris.  Paths are the build machine's: wine reaches
# them through Z:.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: windows_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/../support/case_runner.sh"
cli_setup "$1" "$2"
shift 2

t_convert() {
  run 0 "$tool" "$ex/letter.pcl" && same "$work/out" "$golden/letter.txt" && silent err
  run 0 "$tool" -o "$work/long.txt" "$ex/long.pcl" && same "$work/long.txt" "$golden/long.txt"
  # Replaced whole: the old text goes, and nothing is left beside it.
  echo old >"$work/letter.txt"
  run 0 "$tool" -o "$work/letter.txt" "$ex/letter.pcl" && same "$work/letter.txt" "$golden/letter.txt"
  # Standard input, spooled and converted.
  run 0 "$tool" - <"$ex/long.pcl" && same "$work/out" "$golden/long.txt"
  no_debris "$work"
}

# A reader gone from the pipe is told as a broken pipe, as on Linux with
# SIGPIPE ignored, not as the C runtime's invalid argument.
t_reader_gone() {
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 200000; l++) printf "line %d of a letter\n", l }' >"$work/big.pcl"
  local status
  "$tool" "$work/big.pcl" 2>"$work/err" | head -c 10 >/dev/null
  status=${PIPESTATUS[0]}
  [ "$status" -eq 2 ] || fail "status $status, wanted 2"
  says "pcl2txt: standard output: cannot write: Broken pipe"
}

# Arguments reach the tool as UTF-8 from the wide command line, and names
# go to the system as UTF-16, both ways.
t_names_outside_ascii() {
  export LC_ALL=C.UTF-8
  mkdir "$work/répertoire"
  cp "$ex/letter.pcl" "$work/répertoire/lettre-été.pcl"
  run 0 "$tool" -o "$work/répertoire/текст.txt" "$work/répertoire/lettre-été.pcl"
  same "$work/répertoire/текст.txt" "$golden/letter.txt"
  run 0 "$tool" -d "$work/sortie-é" "$work/répertoire/lettre-été.pcl"
  same "$work/sortie-é/lettre-été.txt" "$golden/letter.txt"
  # A name whose hidden file beside it must be shortened: cut between
  # characters, not inside one.  (Named from its folder: wine cuts a long
  # path of the Unix form at 256 bytes.)
  local long
  long=$(printf 'é%.0s' $(seq 125)).txt
  (cd "$work" && run 0 "$tool" -o "$long" "$ex/letter.pcl") && same "$work/$long" "$golden/letter.txt"
}

t_output_directory() {
  run 0 "$tool" -d "$work/a/b" "$ex/letter.pcl" "$ex/long.pcl"
  same "$work/a/b/letter.txt" "$golden/letter.txt" && same "$work/a/b/long.txt" "$golden/long.txt"
  says "pcl2txt: 2 converted, 0 not letters, 0 failed"
  # Several jobs, and a tree walked with -r.
  mkdir -p "$work/tree/sub" && cp "$ex/letter.pcl" "$work/tree/" && cp "$ex/long.pcl" "$work/tree/sub/"
  run 0 "$tool" -j 2 -r -d "$work/text" "$work/tree"
  same "$work/text/letter.txt" "$golden/letter.txt" && same "$work/text/sub/long.txt" "$golden/long.txt"
  no_debris "$work/a/b" "$work/text"
}

t_detect() {
  (cd "$ex" && run 1 "$tool" --detect letter.pcl accents_crlf.pcl long.pcl not_a_letter.txt)
  same "$work/out" "$golden/detect.txt" && says "3 letters, 1 not a letter, 0 failed"
}

t_not_letter() {
  run 1 "$tool" "$ex/not_a_letter.txt" && silent out && says "pcl2txt: $ex/not_a_letter.txt: not a PC File 5.0 letter"
  # A folder is told as one, as on Linux, though Windows opens none.
  run 2 "$tool" "$ex" && says "pcl2txt: $ex: is a folder (-r converts what it holds)"
  run 2 "$tool" --detect "$ex" && says "pcl2txt: $ex: is a folder (-r reads what it holds)"
}

# The same file by another name: found by its identity, not its name.
# Rows: what the output is, the message, the arguments.
t_same_file() {
  cp "$ex/letter.pcl" "$work/x.pcl"
  mkdir "$work/d" && cp "$ex/letter.pcl" "$work/d/m.txt"
  local cases=(
    "plain|output $work/x.pcl is the same file as input $work/x.pcl; nothing written|-o $work/x.pcl $work/x.pcl"
    "other name|output $work/d/../x.pcl is the same file as input $work/x.pcl;|-o $work/d/../x.pcl $work/x.pcl"
    "-d|output $work/d/m.txt is the same file as input $work/d/m.txt;|-d $work/d $ex/letter.pcl $work/d/m.txt"
  )
  local row what message args
  for row in "${cases[@]}"; do
    IFS='|' read -r what message args <<<"$row"
    run 4 "$tool" $args && says "$message" || fail "case: $what"
    same "$work/x.pcl" "$ex/letter.pcl" && same "$work/d/m.txt" "$ex/letter.pcl"
    [ ! -e "$work/d/letter.txt" ] || fail "case $what wrote an output"
  done
  no_debris "$work" "$work/d"
}

# A read-only file (wine's read-only attribute, from the mode) is left as
# it is, as root too; the batch goes on.
t_read_only_output() {
  mkdir "$work/ro"
  echo old >"$work/ro/p.txt" && echo old >"$work/ro/letter.txt"
  chmod 444 "$work/ro/p.txt" "$work/ro/letter.txt"
  run 2 "$tool" -o "$work/ro/p.txt" "$ex/letter.pcl" && says "$work/ro/p.txt: Permission denied"
  run 2 "$tool" -d "$work/ro" "$ex/letter.pcl" "$ex/long.pcl" && says "$work/ro/letter.txt: Permission denied"
  says "1 converted, 0 not letters, 1 failed" && same "$work/ro/long.txt" "$golden/long.txt"
  [ "$(cat "$work/ro/p.txt")" = old ] && [ "$(cat "$work/ro/letter.txt")" = old ] || fail "a read-only file was replaced"
  no_debris "$work/ro"
}

# The manifest's SHA-256, from bcrypt.dll, is sha256sum's.
t_manifest() {
  run 0 "$tool" --manifest - -o "$work/letter.txt" "$ex/letter.pcl"
  grep -qF "\"sha256\":\"$(sha256sum <"$ex/letter.pcl" | cut -d' ' -f1)\"" "$work/out" ||
    fail "manifest: $(cat "$work/out")"
}

# No libarchive for Windows: an archive is refused by name, saying why.
t_archives_refused() {
  cp "$ex/letter.pcl" "$work/disk.zip"
  run 2 "$tool" -d "$work/text" "$work/disk.zip"
  says "pcl2txt: $work/disk.zip: cannot read archives: this pcl2txt was built without libarchive (archives need a build with libarchive)"
  [ ! -e "$work/text" ] || fail "an archive was converted"
}

# Ctrl-C (wine turns SIGINT into the console's event) while an output is
# being written: its hidden file is removed and the run ends as Windows
# ends a program at Ctrl-C (STATUS_CONTROL_C_EXIT, 0xC000013A; 58 in the
# byte a shell sees).  The letter is large enough to be caught midway.
t_ctrl_c_leaves_no_debris() {
  { head -1 "$ex/letter.pcl"; yes 'Dear Ms Alvarez, thank you for your order of 12 March.' | head -c 512M; } >"$work/big.pcl"
  # The wrapper and the emulator exec, so the job's process is the tool's.
  "$tool" -o "$work/big.txt" "$work/big.pcl" 2>"$work/err" &
  local runner=$! i
  for i in $(seq 1 500); do
    compgen -G "$work/.big.txt.*" >/dev/null && break
    sleep 0.02
  done
  compgen -G "$work/.big.txt.*" >/dev/null || fail "no hidden output appeared"
  kill -INT "$runner"
  local status=0
  wait "$runner" || status=$?
  [ "$status" -eq 58 ] || fail "exit status $status, wanted 58 (STATUS_CONTROL_C_EXIT)"
  [ ! -e "$work/big.txt" ] || fail "an interrupted output was put in place"
  rm "$work/big.pcl"
  no_debris "$work"
}

run_cases "$@"
