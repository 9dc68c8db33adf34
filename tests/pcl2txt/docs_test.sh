#!/usr/bin/env bash
# The documentation that ships with pcl2txt: both manual pages format without
# a warning, pcl2txt --help, pcl2txt(1) and the bash completion name the
# same options, and the completion answers through bash's own machinery.
# Usage: docs_test.sh BUILD_DIR SOURCE_DIR
# VS_PCL_EMULATOR, when set, runs the target's pcl2txt on this machine.
set -u
export LC_ALL=C
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
tool=$build/pcl2txt
completion=$src/completion/pcl2txt.bash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# Runs one check under set -e, outside any condition, where bash would
# ignore set -e.
check() {
  local name=$1 rc; shift
  (set -e; "$@")
  rc=$?
  if [ "$rc" -eq 0 ]; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}

t_pages_format_cleanly() {
  for page in "$build/man/pcl2txt.1" "$build/man/vs_pcl.3"; do
    local warnings
    warnings=$( { groff -ww -z -man "$page"; MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1)
    [ -z "$warnings" ] || { echo "  $page:"; echo "$warnings" | sed 's/^/    /'; return 1; }
  done
}

# Option names: words that start with - or -- after a blank, a comma, a
# bracket or an opening parenthesis.
option_names() { grep -oE '(^|[][ ,(])--?[[:alpha:]][[:alnum:]-]*' | sed 's/^[][ ,(]*//' | sort -u; }

read -ra emulator <<<"${VS_PCL_EMULATOR:-}"
help_options() { "${emulator[@]}" "$tool" --help | option_names; }
# Every option the page documents is the tag of an item (.TP).
page_options() { sed -n '/^\.TP/{n;p}' "$build/man/pcl2txt.1" | sed 's/\\-/-/g; s/\\f[BIRP]//g' | option_names; }
completion_options() {
  complete_words pcl2txt - | tr ' ' '\n' | sort -u
}

# complete_words WORD...: what pressing Tab after the last word offers,
# through the function that `complete -p pcl2txt` names, as bash runs it.
complete_words() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    compspec=$(complete -p pcl2txt) || exit 1
    fn=${compspec#*-F }; fn=${fn%% *}
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$fn" pcl2txt "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"' "$completion" "$@"
}

# missing NAME_A FILE_A NAME_B FILE_B: fails naming the options of A not in B.
missing() {
  local extra
  extra=$(comm -23 "$2" "$4")
  [ -z "$extra" ] || { echo "  in $1 but not in $3:" $extra; return 1; }
}

t_help_page_completion_agree() {
  help_options >"$work/help"
  page_options >"$work/page"
  completion_options >"$work/completion"
  local list
  for list in help page completion; do
    [ -s "$work/$list" ] || { echo "  no options read from the $list"; return 1; }
  done
  local ok=0
  missing "--help" "$work/help" "pcl2txt(1)" "$work/page" || ok=1
  missing "--help" "$work/help" "the completion" "$work/completion" || ok=1
  missing "pcl2txt(1)" "$work/page" "--help" "$work/help" || ok=1
  missing "pcl2txt(1)" "$work/page" "the completion" "$work/completion" || ok=1
  missing "the completion" "$work/completion" "pcl2txt(1)" "$work/page" || ok=1
  return $ok
}

t_completion_cases() {
  mkdir -p "$work/tree/letters" "$work/tree/out"
  touch "$work/tree/a.pcl" "$work/tree/notes.txt"
  cd "$work/tree"
  local got
  while IFS='|' read -r words want; do
    # shellcheck disable=SC2086
    got=$(complete_words pcl2txt $words "" | tr ' ' '\n' | sort | xargs)
    [ "$got" = "$want" ] || { echo "  after 'pcl2txt $words': '$got', wanted '$want'"; return 1; }
  done <<'CASES'
-e|1252 437 850 852 865 866 cp1252 cp437 cp850 cp852 cp865 cp866 ibm437 ibm850 ibm852 ibm865 ibm866 iso-8859-1 l1 latin1 raw windows-1252
-d|letters out
-j|
-o|a.pcl letters notes.txt out
--detect|a.pcl letters notes.txt out
CASES
  got=$(complete_words pcl2txt --enc)
  [ "$got" = "--encoding" ] || { echo "  after '--enc': '$got'"; return 1; }
  got=$(complete_words pcl2txt --encoding=la)
  [ "$got" = "latin1" ] || { echo "  after '--encoding=la': '$got'"; return 1; }
}

# The ranges of -j, --buffer-kib and --archive-limit live in the tool; its
# messages state them, and --help and pcl2txt(1) must say the same.
t_ranges_agree() {
  local option range
  for option in -j --buffer-kib --archive-limit; do
    range=$("${emulator[@]}" "$tool" "$option" 0 x 2>&1 | grep -o '(1 to [0-9]*' | cut -c2-)
    [ -n "$range" ] || { echo "  no range in the message for $option 0"; return 1; }
    "${emulator[@]}" "$tool" --help | grep -qF -- "$range" || { echo "  --help lacks $option's $range"; return 1; }
    sed 's/\\-/-/g' "$build/man/pcl2txt.1" | grep -qF -- "$range" || { echo "  pcl2txt(1) lacks $option's $range"; return 1; }
  done
}

check "both manual pages format without warnings" t_pages_format_cleanly
check "--help and pcl2txt(1) state the ranges the tool enforces" t_ranges_agree
check "--help, pcl2txt(1) and the completion name the same options" t_help_page_completion_agree
check "completion of encodings, folders, files and options" t_completion_cases

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
