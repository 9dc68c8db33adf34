# Shared by the CLI test scripts: where things are, the helpers that check
# a run, and the case runner.  A script sources this file, calls
# cli_setup BUILD_DIR SOURCE_DIR, defines its t_NAME cases and ends with
# run_cases "$@" (no CASE: every t_ function it defines).
# VS_PCL_EMULATOR, when set, is the command that runs the target's programs
# on this machine (e.g. "qemu-s390x -L /usr/s390x-linux-gnu"); the cases
# then run pcl2txt through a wrapper that execs it under the emulator.

read -ra emulator <<<"${VS_PCL_EMULATOR:-}"
# target CMD...: runs a program built for the target.
target() { "${emulator[@]}" "$@"; }

cli_setup() {
  build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
  golden=$src/tests/fixtures/golden
  ex=$src/examples
  base=$(mktemp -d)
  trap 'rm -rf "$base"' EXIT
  # pcl2txt.exe in a Windows build, which wine runs by its whole name.
  local program=$build/pcl2txt
  [ ! -e "$program.exe" ] || program=$program.exe
  tool=$program
  if [ ${#emulator[@]} -gt 0 ]; then
    tool=$base/pcl2txt
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$program" >"$tool"
    chmod +x "$tool"
  fi
}

# The tool and the sample letter as user 65534 reaches them, for the cases
# that run as an ordinary user: the build's own when that user may read it,
# else copies of the tool, its library and the module in a folder of the
# test's (a build inside a private folder, as under mktemp -d, is beyond
# its reach).  Sets other_tool and other_letter.
as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
others_tool() {
  chmod o+x "$base"
  other_tool=$tool other_letter=$ex/letter.pcl
  "${as_other[@]}" test -r "$build/pcl2txt" -a -r "$other_letter" && return 0
  # The emulator sets the guest's library path itself.
  [ ${#emulator[@]} -eq 0 ] || skip "the build is beyond user 65534's reach"
  local dir=$base/others
  mkdir -p "$dir"
  cp "$build/pcl2txt" "$build/libvs_pcl_host.so.1" "$build/libvs_pcl.so" "$ex/letter.pcl" "$dir/"
  printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec %s/pcl2txt "$@"\n' "$dir" "$dir" >"$dir/run"
  chmod -R a+rX "$dir" && chmod a+x "$dir/run"
  other_tool=$dir/run other_letter=$dir/letter.pcl
}

# Every helper that finds a fault says so and leaves a mark, so that a
# fault inside a loop or a pipeline still fails its case.
fail() { echo "  $*"; : >"$work/failed"; return 1; }
# skip REASON: ends the case as skipped; needs COMMAND...: skips it when
# a command it runs is missing.
skip() { echo "  skipped: $*"; : >"$work/skipped"; exit 0; }
needs() {
  local cmd
  for cmd in "$@"; do command -v "$cmd" >/dev/null || skip "no $cmd"; done
}
# run STATUS CMD...: runs CMD with stdout to $work/out, stderr to $work/err
# and checks its exit status.
run() {
  local want=$1; shift
  local got=0
  "$@" >"$work/out" 2>"$work/err" || got=$?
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
  # Wine keeps a folder of its own there (wine-XXXXXX): not the tool's.
  left=$(ls -A "$TMPDIR" | grep -v '^wine-' || true)
  [ -z "$left" ] || fail "left in TMPDIR: $left"
  for dir in "$@"; do
    left=$(ls -A "$dir" | grep -e '^\.' -e '\.txt\.' || true)
    [ -z "$left" ] || fail "left in $dir: $left"
  done
}

# Runs each named case in a fresh directory, with its own TMPDIR for
# spooled inputs and held outputs so that debris would show.  A case runs
# under set -e outside any condition (where bash would ignore set -e), so
# that any failing command fails it, not only the helpers above.  A run
# whose cases were all skipped ends with status 77, ctest's SKIP_RETURN_CODE.
run_cases() {
  local cases=("$@") name rc passed=0 failed=0 skipped=0
  [ ${#cases[@]} -gt 0 ] || cases=($(declare -F | awk '{print $3}' | grep '^t_' | sed 's/^t_//'))
  for name in "${cases[@]}"; do
    work=$base/$name
    mkdir -p "$work/tmp"
    export TMPDIR=$work/tmp
    (set -e; cd "$work"; "t_$name")
    rc=$?
    if [ "$rc" -ne 0 ] || [ -e "$work/failed" ]; then
      echo "FAILED: $name (status $rc)"
      failed=$((failed + 1))
    elif [ -e "$work/skipped" ]; then
      skipped=$((skipped + 1))
    else
      passed=$((passed + 1))
    fi
  done
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ] || return 1
  [ "$passed" -gt 0 ] || [ "$skipped" -eq 0 ] || return 77
}
