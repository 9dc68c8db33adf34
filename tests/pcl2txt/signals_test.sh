#!/usr/bin/env bash
# End-to-end tests of pcl2txt's signals: every handled signal ends the run
# as that signal, leaving no temporary file and no partial output, with and
# without unnamed temporary files.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_signals_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/../support/case_runner.sh"
cli_setup "$1" "$2"
shift 2

# launch CMD...: starts CMD in the background with every signal at its
# default action (a background job of a non-interactive shell starts with
# SIGINT and SIGQUIT ignored, which the tool keeps ignored); $pid is then
# its process, and $work/how says, once it has ended, "signal N" or
# "exit N".  Standard input and output are the caller's.
launch() {
  rm -f "$work/pid" "$work/how"
  work=$work perl -e '
    $SIG{$_} = "DEFAULT" for qw(INT QUIT);
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) { exec { $ARGV[0] } @ARGV or exit 127 }
    open(my $f, ">", "$ENV{work}/pid.new") or die; print $f "$pid\n"; close $f;
    rename("$ENV{work}/pid.new", "$ENV{work}/pid") or die;
    waitpid($pid, 0);
    open(my $h, ">", "$ENV{work}/how") or die;
    print $h (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8)), "\n";
  ' "$@" <&0 &
  launcher=$!
  local waited=0
  while [ ! -e "$work/pid" ]; do
    kill -0 "$launcher" 2>/dev/null && [ "$waited" -lt 10000 ] || { fail "the launcher did not start $1"; return 1; }
    sleep 0.001
    waited=$((waited + 1))
  done
  pid=$(cat "$work/pid")
}

# signals_case KIND: starts one run of a kind in the background.  Kinds: a
# new output, a replaced one, a batch to a directory with new outputs, the
# same replacing outputs, many small outputs replaced (where most of the
# time goes to putting them in place), and standard input from a pipe
# (spooled).
signals_case() {
  rm -rf "$work/out.d" && mkdir "$work/out.d"
  case $1 in
    new) launch "$tool" -o "$work/out.d/a.txt" "$work/in/a.pcl" ;;
    replace) echo old >"$work/out.d/a.txt" && launch "$tool" -o "$work/out.d/a.txt" "$work/in/a.pcl" ;;
    batch) launch "$tool" -j 2 -d "$work/out.d" "$work/in"/*.pcl 2>/dev/null ;;
    batch_replace)
      for f in a b c d; do echo old >"$work/out.d/$f.txt"; done
      launch "$tool" -j 2 -d "$work/out.d" "$work/in"/*.pcl 2>/dev/null ;;
    many_replace)
      for f in "$work/many"/*.pcl; do f=${f##*/}; echo old >"$work/out.d/${f%.pcl}.txt"; done
      launch "$tool" -d "$work/out.d" "$work/many"/*.pcl 2>/dev/null ;;
    pipe) echo old >"$work/out.d/a.txt" && launch "$tool" -o "$work/out.d/a.txt" - < <(cat "$work/in/a.pcl") ;;
  esac
}

# After a run: every output is absent, the old file or the whole text;
# nothing is left in TMPDIR; a hidden copy beside an output is allowed only
# where `hidden` says (after SIGKILL), and then it must be whole, at most
# one an output.  Contents are compared by their sums, one process a run.
check_outputs() {
  local what=$1 hidden=$2 left faults
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] || fail "$what: left in TMPDIR: $left"
  faults=$(cd "$work/out.d" && find . -maxdepth 1 -type f -printf '%P\0' | xargs -0r md5sum -- |
    awk -v old="$(md5sum <"$work/old" | cut -d' ' -f1)" -v hidden="$hidden" '
      NR == FNR { whole[$2] = $1; next }
      $2 ~ /^\./ {
        if (hidden != "whole") { print "left " $2; next }
        name = substr($2, 2); sub(/\.[^.]*$/, "", name)
        if ($1 != whole[name]) print "hidden " $2 " is not whole"
        if (++copies[name] > 1) print "several hidden copies of " name
        next
      }
      $1 != old && $1 != whole[$2] { print $2 " is neither old nor whole" }
    ' "$work/ref.sums" -)
  [ -z "$faults" ] || fail "$what: $(echo "$faults" | head -3)"
}

# interrupt_rounds PRELOAD: each kind, interrupted at random moments by
# every signal the tool handles and by SIGKILL.  A handled signal ends the
# run as that signal (a parent's wait sees the signal, not an exit) and
# leaves no hidden file; SIGKILL leaves at most one whole hidden copy
# beside an output being replaced, and only where unnamed files exist.
# Whatever the signal, no output is partial and no old file is damaged.
interrupt_rounds() {
  local preload=$1
  mkdir "$work/in" "$work/ref"
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 800000; l++) printf "line %d of a letter long enough to take a while\n", l }' >"$work/in/a.pcl"
  local f
  for f in b c d; do cp "$work/in/a.pcl" "$work/in/$f.pcl"; done
  mkdir "$work/many"
  for f in $(seq 1 600); do cp "$ex/letter.pcl" "$work/many/s$f.pcl"; done
  run 0 "$tool" -j 1 -d "$work/ref" "$work/in"/*.pcl "$work/many"/*.pcl
  (cd "$work/ref" && md5sum -- *.txt) >"$work/ref.sums"
  echo old >"$work/old"
  [ -z "$preload" ] || export LD_PRELOAD=$preload
  RANDOM=7
  local kind sig round ms began delay want how what hidden
  for kind in new replace batch batch_replace many_replace pipe; do
    # The signals come at moments spread over one whole run's time.
    signals_case "$kind"
    began=$(date +%s%N)
    wait "$launcher"
    ms=$((($(date +%s%N) - began) / 1000000 + 1))
    [ "$(cat "$work/how")" = "exit 0" ] || fail "$kind: uninterrupted run: $(cat "$work/how")"
    check_outputs "$kind uninterrupted" none
    for sig in HUP INT QUIT PIPE TERM ALRM USR1 USR2 XCPU VTALRM PROF KILL; do
      for round in 1 2; do
        signals_case "$kind"
        delay=$((RANDOM % ms))
        sleep "$((delay / 1000)).$(printf %03d $((delay % 1000)))"
        kill -s "$sig" "$pid" 2>/dev/null || true
        wait "$launcher"
        how=$(cat "$work/how")
        what="$kind, SIG$sig after $delay ms${preload:+, without unnamed files}"
        want="signal $(kill -l "$sig")"
        # qemu-user delivers signals to a threaded program its own way: it
        # has ended qemu by another signal (SIGABRT, and SIGSEGV from
        # qemu-i386, with no fault of the program's reported), and made a
        # write fail where the handler should have run (exit 2 on a
        # SIGPIPE from kill).  How the run ends is checked natively; the
        # outputs under the emulator too.
        [ ${#emulator[@]} -gt 0 ] && how=$want
        [ "$how" = "$want" ] || [ "$how" = "exit 0" ] || fail "$what: $how, wanted $want or exit 0"
        hidden=none
        [ "$sig" = KILL ] && [ -z "$preload" ] && hidden=whole
        # Without unnamed files SIGKILL may leave the hidden file being
        # written; the outputs themselves are still never partial.
        [ "$sig" = KILL ] && [ -n "$preload" ] && rm -f "$work/out.d"/.* "$TMPDIR"/.* 2>/dev/null
        check_outputs "$what" "$hidden"
      done
    done
  done
  unset LD_PRELOAD
}

t_interrupt() { interrupt_rounds ""; }
# The same where the file system has no unnamed files (a FUSE or NFS
# mount): outputs, spools and held text then live under hidden names until
# they are renamed or unlinked.
t_interrupt_named() {
  [ ${#emulator[@]} -eq 0 ] || skip "no preloading under an emulator"
  VS_PCL_FAULT_NO_TMPFILE=1 interrupt_rounds "$build/tests/libvs_pcl_faults.so"
}

# A file over the size limit fails alone, with the cause, and the batch
# goes on: SIGXFSZ does not end the run.
t_file_size_limit() {
  awk 'BEGIN { printf ";1,\n"; for (l = 0; l < 40000; l++) printf "line %d of a letter past the limit\n", l }' >"$work/big.pcl"
  run 2 bash -c 'ulimit -f 500; exec "$0" -j 1 -d "$1" "$2" "$3"' "$tool" "$work/out.d" "$work/big.pcl" "$ex/letter.pcl"
  says "cannot write: File too large" && says "1 converted, 0 not letters, 1 failed"
  same "$work/out.d/letter.txt" "$golden/letter.txt"
  [ ! -e "$work/out.d/big.txt" ] || fail "a truncated big.txt was kept"
  no_debris "$work/out.d"
}

run_cases "$@"
