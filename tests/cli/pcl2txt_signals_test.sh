#!/usr/bin/env bash
# End-to-end tests of pcl2txt's signals: every handled signal ends the run
# as that signal, leaving no temporary file and no partial output, with and
# without unnamed temporary files.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_signals_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/lib.sh"
cli_setup "$1" "$2"
shift 2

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

run_cases "$@"
