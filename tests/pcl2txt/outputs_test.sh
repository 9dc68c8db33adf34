#!/usr/bin/env bash
# End-to-end tests of pcl2txt's outputs that never destroy a file or leave
# debris: kinds of output, modes and owners, the same file as an input,
# write-protected files, names in messages.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_outputs_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/../support/case_runner.sh"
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
  # A relative link is resolved from its own folder, not from where the
  # tool runs, where a file of the target's name stands as a decoy.
  mkdir -p "$work/rel/sub" && echo decoy >"$work/rel/target.txt"
  echo old >"$work/rel/sub/target.txt" && ln -s target.txt "$work/rel/sub/link.txt"
  (cd "$work/rel" && run 0 "$tool" -o sub/link.txt "$ex/letter.pcl")
  is_kind -L "$work/rel/sub/link.txt" && same "$work/rel/sub/target.txt" "$golden/letter.txt"
  [ "$(cat "$work/rel/target.txt")" = decoy ] || fail "the link was resolved from the working folder"
  ln -s missing.txt "$work/dangling.txt"
  run 0 "$tool" -o "$work/dangling.txt" "$ex/letter.pcl"
  is_kind -L "$work/dangling.txt" && same "$work/missing.txt" "$golden/letter.txt"
  mkdir "$work/dir.txt"
  run 2 "$tool" -o "$work/dir.txt" "$ex/letter.pcl" && says "Is a directory" && is_kind -d "$work/dir.txt"
  no_debris "$work" "$work/rel" "$work/rel/sub"
}
# A replaced file keeps its mode; a new one gets the umask's.
t_output_mode() {
  local mode
  for mode in 600 444 640 755; do
    echo old >"$work/m$mode.txt" && chmod "$mode" "$work/m$mode.txt"
    # A file its user may not write is left as it is, as cp and > leave it;
    # root may write any.
    if [ "$mode" = 444 ] && [ "$(id -u)" -ne 0 ]; then
      run 2 "$tool" -o "$work/m$mode.txt" "$ex/letter.pcl" && says "m444.txt: Permission denied"
      same "$work/m$mode.txt" - <<<old
      continue
    fi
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
# A FIFO or a device named as both is refused too (private ones, so that a
# fault here writes into no device of the machine; the FIFO would otherwise
# wait for a writer, hence the timeout).
t_same_file() {
  cp "$ex/letter.pcl" "$work/x.pcl"
  ln -s x.pcl "$work/sym.pcl" && ln "$work/x.pcl" "$work/hard.pcl"
  mkdir "$work/d" && cp "$ex/letter.pcl" "$work/d/m.txt"
  mkfifo "$work/fifo"
  local cases=(
    "plain|output $work/x.pcl is the same file as input $work/x.pcl; nothing written|-o $work/x.pcl $work/x.pcl"
    "symlink|output $work/sym.pcl is the same file as input $work/x.pcl;|-o $work/sym.pcl $work/x.pcl"
    "hard link|output $work/hard.pcl is the same file as input $work/x.pcl;|-o $work/hard.pcl $work/x.pcl"
    "-d|output $work/d/m.txt is the same file as input $work/d/m.txt;|-d $work/d $ex/letter.pcl $work/d/m.txt"
    "stdin|output $work/x.pcl is the same file as standard input;|-o $work/x.pcl -"
    "fifo|output $work/fifo is the same file as input $work/fifo;|-o $work/fifo $work/fifo"
  )
  local null=
  if [ "$(id -u)" -eq 0 ]; then
    mknod "$work/null" c 1 3 && null=$work/null
    cases+=("device|output $null is the same file as input $null;|-o $null $null")
  else
    echo "  skipped without root: a device as both"
  fi
  local row what message args
  for row in "${cases[@]}"; do
    IFS='|' read -r what message args <<<"$row"
    run 4 timeout 10 "$tool" $args <"$work/x.pcl" && says "$message" || fail "case: $what"
    same "$work/x.pcl" "$ex/letter.pcl" && same "$work/d/m.txt" "$ex/letter.pcl"
    [ ! -e "$work/d/letter.txt" ] || fail "case $what wrote an output"
  done
  is_kind -p "$work/fifo"
  if [ -n "$null" ]; then
    is_kind -c "$null"
    # Standard input and output on one device is how a program is run.
    run 1 sh -c '"$0" <"$1" >"$1"' "$tool" "$null" && says "pcl2txt: -: not a PC File 5.0 letter"
  fi
  # Standard output appending to an input would read its own text forever.
  run 4 sh -c '"$0" "$1" >>"$1"' "$tool" "$work/x.pcl" && says "standard output is the same file as input"
  same "$work/x.pcl" "$ex/letter.pcl"
  no_debris "$work" "$work/d"
}
# Inode numbers are unique only within one file system: a file of another
# with the same number is another file.  Two fresh tmpfs mounts, each given
# one file, give them the same number.  Rows: the output, the command.
t_same_number_elsewhere() {
  [ "$(id -u)" -eq 0 ] || skip "needs root"
  mkdir "$work/fs1" "$work/fs2"
  trap 'umount "$work/fs1" "$work/fs2" 2>/dev/null' EXIT
  local output command
  while IFS='|' read -r output command; do
    umount "$work/fs1" "$work/fs2" 2>/dev/null || true
    if ! mount -t tmpfs -o size=1m tmpfs "$work/fs1" || ! mount -t tmpfs -o size=1m tmpfs "$work/fs2"; then
      skip "cannot mount tmpfs"
    fi
    cp "$ex/letter.pcl" "$work/fs1/x.pcl" && echo old >"$work/fs2/x.txt"
    [ "$(stat -c %i "$work/fs1/x.pcl")" = "$(stat -c %i "$work/fs2/x.txt")" ] \
      || skip "the inode numbers differ"
    run 0 sh -c "$command" "$tool" "$work/fs1/x.pcl" "$work/fs2/x.txt" || fail "for: $command"
    [ "$output" = appended ] && sed -i 1d "$work/fs2/x.txt"
    same "$work/fs2/x.txt" "$golden/letter.txt"
  done <<'ROWS'
replaced|"$0" -o "$2" "$1"
replaced|"$0" -d "${2%/*}" "$1"
replaced|"$0" -o "$2" - <"$1"
appended|"$0" "$1" >>"$2"
ROWS
}
# Where the file system has no unnamed files, outputs (new and replaced,
# -o and -d), spools of standard input and the text that documents hold
# for their turn live under hidden names until they are renamed or
# unlinked: the same text, nothing left behind, and the log shows the
# unnamed file was refused each time.
t_named_fallbacks() {
  [ ${#emulator[@]} -eq 0 ] || skip "no preloading under an emulator"
  local i big=()
  for i in 1 2 3 4 5; do
    awk -v n="$i" 'BEGIN { printf ";1,\n"; for (l = 0; l < 30000; l++) printf "letter %d line %d of some length\n", n, l }' >"$work/big$i.pcl"
    big+=("$work/big$i.pcl")
  done
  "$tool" -j 1 "${big[@]}" >"$work/held.want" 2>/dev/null
  echo old >"$work/old.txt"
  local command
  while read -r command; do
    rm -f "$work/faults"
    LD_PRELOAD=$build/tests/libvs_pcl_faults.so VS_PCL_FAULT_NO_TMPFILE=1 VS_PCL_FAULT_LOG=$work/faults \
      run 0 bash -c "$command" "$tool" "$ex/letter.pcl" "$work" "${big[@]}" || fail "for: $command"
    grep -q no_tmpfile "$work/faults" 2>/dev/null || fail "no unnamed file was refused: $command"
  done <<'ROWS'
"$0" -o "$2/new.txt" "$1"
"$0" -o "$2/old.txt" "$1"
"$0" -d "$2/d" "$1" "${1%/*}/long.pcl"
cat "$1" | "$0" -o "$2/spooled.txt"
"$0" -j 4 "${@:3}" >"$2/held.txt"
ROWS
  same "$work/new.txt" "$golden/letter.txt" && same "$work/old.txt" "$golden/letter.txt"
  same "$work/d/letter.txt" "$golden/letter.txt" && same "$work/d/long.txt" "$golden/long.txt"
  same "$work/spooled.txt" "$golden/letter.txt" && same "$work/held.txt" "$work/held.want"
  no_debris "$work" "$work/d"
}
# --detect -o writes the verdict, a letter's or not, and keeps it.
t_detect_to_file() {
  run 1 "$tool" --detect -o "$work/verdict.txt" "$ex/not_a_letter.txt" && silent out
  [ "$(cat "$work/verdict.txt")" = "$ex/not_a_letter.txt: not a letter" ] || fail "verdict: $(cat "$work/verdict.txt")"
  run 0 "$tool" --detect -o "$work/verdict.txt" "$ex/letter.pcl"
  [ "$(cat "$work/verdict.txt")" = "$ex/letter.pcl: PC File 5.0 - Letter" ] || fail "verdict: $(cat "$work/verdict.txt")"
  no_debris "$work"
}
# -d makes its directory and the parents, but only once an output is to be
# opened in it; it cannot make one under a file.
t_output_directory() {
  run 0 "$tool" -d "$work/a/b/c/" "$ex/letter.pcl" && same "$work/a/b/c/letter.txt" "$golden/letter.txt"
  (cd "$work" && run 0 "$tool" -d rel/dir "$ex/letter.pcl") && same "$work/rel/dir/letter.txt" "$golden/letter.txt"
  run 0 "$tool" -d "$work/a/b/c" - <"$ex/letter.pcl" && same "$work/a/b/c/stdin.txt" "$golden/letter.txt"
  : >"$work/plain"
  run 2 "$tool" -d "$work/plain/sub" "$ex/letter.pcl" && says "$work/plain/sub: Not a directory"
  # Each document that needs the folder fails the same way; the others go on.
  run 2 "$tool" -j 2 -d "$work/plain/sub" "$ex/letter.pcl" "$ex/long.pcl" "$work/missing.pcl"
  [ "$(grep -c "^pcl2txt: $work/plain/sub: Not a directory\$" "$work/err")" -eq 2 ] || { cat "$work/err"; fail "not one message per document"; }
  says "$work/missing.pcl: No such file or directory" && says "0 converted, 0 not letters, 3 failed"
  # No input opens: nothing is written, so no folder is made.
  (cd "$work" && run 2 "$tool" -d never/made/here missing.pcl) && says "missing.pcl: No such file or directory"
  [ ! -e "$work/never" ] || fail "-d made folders for a run that wrote nothing"
  # Many threads making the same folders at once.
  local i inputs=()
  for i in $(seq 1 24); do cp "$ex/letter.pcl" "$work/r$i.pcl" && inputs+=("$work/r$i.pcl"); done
  run 2 "$tool" -j 8 -d "$work/race/x/y" "$work/missing.pcl" "${inputs[@]}" && says "24 converted, 0 not letters, 1 failed"
  [ "$(ls "$work/race/x/y" | wc -l)" -eq 24 ] || fail "-j 8 -d wrote $(ls "$work/race/x/y" | wc -l) files"
}
# A name that could mislead is quoted as a shell reads it back, control
# bytes as $'\n' escapes, wherever it is printed; harmless names stand as
# they are (the other cases).  Rows: status, the stream, the exact text it
# holds, the arguments.
t_names_in_messages() {
  local nl=$'\n' esc=$'\033'
  local newline="$work/new${nl}line.pcl" escape="$work/e${esc}[31mred.pcl" spaced="$work/two words.pcl" quote="$work/it's.pcl"
  local q_newline="'$work/new'\$'\\n''line.pcl'" q_escape="'$work/e'\$'\\033''[31mred.pcl'"
  local q_spaced="'$work/two words.pcl'" q_quote="'$work/it'\\''s.pcl'"
  cp "$ex/letter.pcl" "$newline" && cp "$ex/not_a_letter.txt" "$escape"
  mkdir "$work/a" "$work/b" && : >"$work/plain${nl}file"
  # A failing row leaves its mark and lets the next row run.
  names() {
    local want=$1 stream=$2 text=$3; shift 3
    run "$want" "$tool" "$@" || :
    [ "$(cat "$work/$stream")" = "$text" ] || fail "$stream: $(cat -v "$work/$stream"), wanted: $(printf %s "$text" | cat -v)" || :
  }
  names 2 err "pcl2txt: '$work/gone'\$'\\n''forged: line': No such file or directory" "$work/gone${nl}forged: line"
  names 2 err "pcl2txt: '$work/gone'\$'\\033''[2J': No such file or directory" "$work/gone${esc}[2J"
  names 2 err "pcl2txt: $q_quote: No such file or directory" "$quote"
  names 2 err "pcl2txt: $q_spaced: No such file or directory" "$spaced"
  names 1 err "pcl2txt: $q_escape: not a PC File 5.0 letter" "$escape"
  names 1 out "$q_newline: PC File 5.0 - Letter${nl}$q_escape: not a letter" --detect "$newline" "$escape"
  names 4 err "pcl2txt: output $q_escape is the same file as input $q_escape; nothing written${nl}Try 'pcl2txt --help' for more information." -o "$escape" "$escape"
  names 2 err "pcl2txt: '$work/a/x'\$'\\n''.pcl': refused: '$work/b/x'\$'\\n''.pcl' would write the same output '$work/d/x'\$'\\n''.txt'${nl}pcl2txt: '$work/b/x'\$'\\n''.pcl': refused: '$work/a/x'\$'\\n''.pcl' would write the same output '$work/d/x'\$'\\n''.txt'${nl}pcl2txt: 0 converted, 0 not letters, 2 failed" \
    -d "$work/d" "$work/a/x${nl}.pcl" "$work/b/x${nl}.pcl"
  names 2 err "pcl2txt: '$work/no'\$'\\n''dir/x.txt': No such file or directory" -o "$work/no${nl}dir/x.txt" "$ex/letter.pcl"
  names 2 err "pcl2txt: '$work/plain'\$'\\n''file/sub': Not a directory" -d "$work/plain${nl}file/sub" "$ex/letter.pcl"
  # The module's path in --info and --version.
  cp "$build/libvs_pcl.so" "$work/mod${nl}ule.so"
  run 0 "$tool" --module "$work/mod${nl}ule.so" --info && [ "$(head -1 "$work/out")" = "module: '$work/mod'\$'\\n''ule.so'" ] || fail "--info: $(head -2 "$work/out")"
  run 0 "$tool" --module "$work/mod${nl}ule.so" --version && grep -qF " ('$work/mod'\$'\\n''ule.so')" "$work/out" || fail "--version: $(cat "$work/out")"
}
# A write-protected file in a folder we may write is refused, as cp refuses
# it, and left as it was.  Root may write anything, so an ordinary user runs
# the tool.  Rows: the output, the arguments.
t_write_protected() {
  [ "$(id -u)" -eq 0 ] || skip "needs root to run the tool as user 65534"
  others_tool
  mkdir -m 777 "$work/ro"
  local cases=(
    "$work/ro/p.txt|-o $work/ro/p.txt $other_letter"
    "$work/ro/letter.txt|-d $work/ro $other_letter"
  )
  local row output args
  for row in "${cases[@]}"; do
    IFS='|' read -r output args <<<"$row"
    echo old >"$output" && chmod 444 "$output" && chown 65534:65534 "$output"
    run 2 "${as_other[@]}" "$other_tool" $args && says "$output: Permission denied" || fail "for: $args"
    [ "$(cat "$output")" = old ] && [ "$(stat -c %a "$output")" = 444 ] || fail "$output was replaced"
  done
  no_debris "$work/ro"
}
# A FIFO that nobody reads is refused instead of waited on for ever, and
# the batch goes on.
t_fifo_without_reader() {
  mkdir "$work/d" && mkfifo "$work/d/letter.txt"
  run 2 timeout 20 "$tool" -d "$work/d" "$ex/letter.pcl" "$ex/long.pcl"
  says "$work/d/letter.txt: no process reads this FIFO" && says "1 converted, 0 not letters, 1 failed"
  same "$work/d/long.txt" "$golden/long.txt" && is_kind -p "$work/d/letter.txt"
}
# Names as long as a name may be (NAME_MAX) are created and replaced: the
# hidden temporary name beside them must fit too.
t_long_names() {
  local name
  name=$(printf 'n%.0s' $(seq 1 251)).txt
  run 0 "$tool" -o "$work/$name" "$ex/letter.pcl" && run 0 "$tool" -o "$work/$name" "$ex/long.pcl"
  same "$work/$name" "$golden/long.txt" && no_debris "$work"
}
# In a sticky folder that everyone may write, a symlink that another user
# planted is not followed (the kernel's protected_symlinks rule); one of
# our own, or of the folder's owner, is.  A replaced file keeps its group
# where the user may give it that group but not the owner.
t_shared_folders() {
  [ "$(id -u)" -eq 0 ] || skip "needs root to act as user 65534"
  others_tool
  mkdir -m 1777 "$work/shared"
  echo secret >"$work/victim.txt"
  "${as_other[@]}" ln -s "$work/victim.txt" "$work/shared/planted.txt"
  run 2 "$tool" -o "$work/shared/planted.txt" "$ex/letter.pcl" && says "$work/shared/planted.txt: Permission denied"
  [ "$(cat "$work/victim.txt")" = secret ] || fail "the planted link was followed"
  ln -s "$work/mine.txt" "$work/shared/own.txt"
  run 0 "$tool" -o "$work/shared/own.txt" "$ex/letter.pcl" && same "$work/mine.txt" "$golden/letter.txt"
  mkdir -m 777 "$work/group"
  echo old >"$work/group/g.txt" && chown 0:100 "$work/group/g.txt" && chmod 664 "$work/group/g.txt"
  run 0 setpriv --reuid=65534 --regid=65534 --groups=100 "$other_tool" -o "$work/group/g.txt" "$other_letter"
  [ "$(stat -c %g "$work/group/g.txt")" = 100 ] || fail "group became $(stat -c %g "$work/group/g.txt")"
  same "$work/group/g.txt" "$golden/letter.txt" && no_debris "$work/shared" "$work/group"
}
# Every failed write gives status 2 and counts in the summary.
t_write_failures() {
  run 2 "$tool" -o "$work/no/dir/x.txt" "$ex/letter.pcl" && says "$work/no/dir/x.txt"
  [ -w /dev/full ] || skip "no /dev/full"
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

# An output that was not there when the run began is made new, never
# replacing a file that another program put there meanwhile.  With one
# job the inputs go in order: the first output's appearing shows the run
# under way, and the second input, a FIFO, holds it until the other
# program's file stands where the third's output goes.
t_output_made_meanwhile() {
  mkfifo "$work/held.pcl"
  "$tool" -j 1 -d "$work/text" "$ex/long.pcl" "$work/held.pcl" "$ex/letter.pcl" >"$work/out" 2>"$work/err" &
  local pid=$! tries=0
  until [ -e "$work/text/long.txt" ] || [ $((tries += 1)) -gt 400 ]; do sleep 0.05; done
  echo mine >"$work/text/letter.txt"
  cat "$ex/long.pcl" >"$work/held.pcl"
  local got=0
  wait "$pid" || got=$?
  [ "$got" -eq 2 ] || fail "exit status $got, wanted 2"
  says "$work/text/letter.txt: cannot write: File exists"
  [ "$(cat "$work/text/letter.txt")" = mine ] || fail "the other program's file was replaced"
  same "$work/text/held.txt" "$golden/long.txt"
  no_debris "$work/text"
}

run_cases "$@"
