# Steps of a shell test that is one sequence (an install, a build, a
# comparison): each is named, its output is kept, and the first that fails
# says which it was and shows what it printed.  Source after setting
# $work, a folder of the test's own.
# step NAME CMD...: runs CMD with its output kept, shown if it fails.
step() {
  local name=$1 status=0
  shift
  "$@" >"$work/step.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  echo "FAILED: $name (status $status)"
  echo "  command: $*"
  tail -n 40 "$work/step.log" | sed 's/^/  | /'
  exit 1
}
# check NAME TEST...: the test of [ TEST ], which names the step that fails.
check() {
  local name=$1
  shift
  [ "$@" ] && return 0
  echo "FAILED: $name: [ $* ]"
  exit 1
}
# same NAME FILE EXPECTED: the two files are equal, else their difference.
same_file() {
  cmp -s "$2" "$3" && return 0
  echo "FAILED: $1: $2 differs from $3"
  diff "$2" "$3" | head -n 10 | sed 's/^/  | /'
  exit 1
}
