#!/usr/bin/env bash
# End-to-end tests of pcl2txt's outputs that never destroy a file or leave
# debris: kinds of output, modes and owners, the same file as an input,
# write-protected files, names in messages.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_outputs_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/lib.sh"
cli_setup "$1" "$2"
shift 2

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

run_cases "$@"
