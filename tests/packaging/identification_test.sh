#!/usr/bin/env bash
# What names a letter outside pcl2txt, as installed: file(1) with the
# pcl2txt magic, and the shared MIME database through GIO, on the samples,
# on headers that nearly are one, on an HP PCL file and on text named .pcl.
# Usage: identification_test.sh BUILD_DIR SOURCE_DIR [CASE...]
. "$(dirname "$0")/../support/case_runner.sh"
cli_setup "$1" "$2"
shift 2
export LC_ALL=C
letter_description="PC File 5.0 letter"
letter_type=text/x-pcfile-letter

# The files both tools must judge alike: is it a letter, and its bytes (a
# printf format).  The header is ';', one to ten digits and ','; the
# contents alone decide, as the names given them match no glob.
contents_cases=(
  "yes|;1,PC File 5.0 letter\n.GR\nDear Ms Alvarez,\n"
  "yes|;0,\n"
  "yes|;1234567890,\n.GR\n"
  "yes|;98,\r\nText\r\n"
  "no|;,\nno number\n"
  "no|;abc,\nletters for digits\n"
  "no|; 1,\na blank before the number\n"
  "no|;1 ,\na blank after it\n"
  "no|;12345678901,\neleven digits\n"
  "no|;-1,\na sign\n"
  "no|;;3,5;7\na CSV line with an empty first field\n"
  "no|;Name,Age\nAlvarez,41\n"
  "no|;12\nno comma\n"
  "no|x\n;1,\nthe header on the second line\n"
  "no|\033E;1,\nESC E first\n"
)
# write_case DIR N: writes case N of the table to DIR/case_N and prints
# whether it is a letter.
write_case() {
  local entry=${contents_cases[$2]}
  # shellcheck disable=SC2059 # the bytes are written as a printf format
  printf "${entry#*|}" >"$1/case_$2"
  echo "${entry%%|*}"
}

samples=("$ex/letter.pcl" "$ex/long.pcl" "$ex/accents_crlf.pcl")
# An HP PCL job: reset (ESC E), a page setting, text, reset.
hp_pcl() { printf '\033E\033&l0O\033(s0p10h12v0s0b3T Printed page\f\033E' >"$1"; }

# Installs the pcl2txt component into $work/prefix, which must hold the
# magic and the MIME package where Debian's tools look for them.
install_tool() {
  prefix=$work/prefix
  cmake --install "$build" --component tool --prefix "$prefix" >/dev/null
  local f
  for f in share/file/pcl2txt share/mime/packages/x-pcfile-letter.xml; do
    [ -r "$prefix/$f" ] || fail "not installed: $f"
  done
}

# file(1) with the installed magic alone and after the system's own: a
# letter's dot commands must not make it troff input.
t_file_magic() {
  needs file cmake
  install_tool
  local magic=$prefix/share/file/pcl2txt system set f want got n
  system=$(file --version | sed -n 's/^magic file from //p')
  for set in "$magic" "$system:$magic"; do
    for f in "${samples[@]}"; do
      [ "$(file -b -m "$set" "$f")" = "$letter_description" ] ||
        fail "file -m $set: $f is $(file -b -m "$set" "$f")"
      [ "$(file -b --mime-type -m "$set" "$f")" = "$letter_type" ] || fail "file --mime-type -m $set: $f"
    done
    hp_pcl "$work/job.pcl"
    for f in "$ex/not_a_letter.txt" "$work/job.pcl"; do
      got=$(file -b --mime-type -m "$set" "$f")
      [ "$got" != "$letter_type" ] || fail "file -m $set calls $f a letter"
    done
  done
  for n in "${!contents_cases[@]}"; do
    want=$(write_case "$work" "$n")
    got=no
    [ "$(file -b -m "$magic" "$work/case_$n")" != "$letter_description" ] || got=yes
    [ "$got" = "$want" ] || fail "file: letter $got, wanted $want: $(od -c "$work/case_$n" | head -1)"
  done
}

# The installed MIME package in a database of its own, read by GIO beside
# the system's, which knows application/vnd.hp-pcl.
content_type() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
t_mime_database() {
  needs cmake update-mime-database gio
  [ -r /usr/share/mime/packages/freedesktop.org.xml ] || skip "no system MIME database"
  install_tool
  update-mime-database "$prefix/share/mime"
  export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=/usr/share
  local f want got n
  mkdir "$work/files"
  cp "${samples[@]}" "$work/files/"
  # Binary, so no text type fits: the name decides, and HP PCL's glob
  # weighs more.
  hp_pcl "$work/files/job.pcl"
  # Text that is no letter: GIO takes the name's type that the text fits,
  # and to it every text/ type is text/plain.
  cp "$ex/not_a_letter.txt" "$work/files/notes.pcl"
  for f in "${samples[@]##*/}" job.pcl notes.pcl; do
    case $f in job.pcl) want=application/vnd.hp-pcl ;; *) want=$letter_type ;; esac
    got=$(content_type "$work/files/$f")
    [ "$got" = "$want" ] || fail "$f: $got, wanted $want"
  done
  for n in "${!contents_cases[@]}"; do
    want=$(write_case "$work" "$n")
    got=no
    [ "$(content_type "$work/case_$n")" != "$letter_type" ] || got=yes
    [ "$got" = "$want" ] || fail "GIO: letter $got, wanted $want: $(od -c "$work/case_$n" | head -1)"
  done
}

run_cases "$@"
