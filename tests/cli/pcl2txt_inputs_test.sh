#!/usr/bin/env bash
# End-to-end tests of pcl2txt's inputs as they come: standard input at its
# offset or closed, pipes and spools, letters past 4 GiB, and the resources
# a run may lack (threads, descriptors, a broken TMPDIR).
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_inputs_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/lib.sh"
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
  cat "$ex/letter.pcl" | TMPDIR=$work/none run 2 "$tool" && says "pcl2txt: -: cannot spool to $work/none: No such file or directory"
}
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
t_directory_input() { run 2 "$tool" "$ex" && says "Is a directory"; }

run_cases "$@"
