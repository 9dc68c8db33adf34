#!/usr/bin/env bash
# End-to-end tests of pcl2txt on collections: folder trees with -r, their
# order, what they hold besides letters, and the refusals that keep a tree's
# outputs from clashing with each other or with its inputs.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_collections_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/lib.sh"
cli_setup "$1" "$2"
shift 2

# letters/: three letters at two depths, a file that is not a letter, a
# symlink to a letter and one to a folder, a FIFO; a folder's files come
# before its subfolders: a.pcl, c.pcl, then 2019/b.pcl.
make_tree() {
  mkdir -p letters/2019/empty
  cp "$ex/long.pcl" letters/2019/b.pcl
  cp "$ex/letter.pcl" letters/a.pcl
  cp "$ex/accents_crlf.pcl" letters/c.pcl
  cp "$ex/not_a_letter.txt" letters/notes.txt
  ln -s a.pcl letters/link.pcl
  ln -s 2019 letters/linked-folder
  mkfifo letters/fifo
}

t_tree_to_folder() {
  make_tree
  run 0 "$tool" -r -d text letters/ && silent out
  says "pcl2txt: 3 converted, 1 not a letter, 0 failed, 3 links or special files skipped"
  same text/a.txt "$golden/letter.txt" && same text/2019/b.txt "$golden/long.txt" && same text/c.txt "$golden/accents_crlf.cp437.txt"
  local made
  made=$(cd text && find . | sort | xargs)
  [ "$made" = ". ./2019 ./2019/b.txt ./a.txt ./c.txt" ] || fail "text holds: $made"
  # A file not a letter is neither named nor an error; named, it is both.
  ! grep -q notes "$work/err" || fail "notes.txt was named"
  run 1 "$tool" -d text2 letters/notes.txt && says "letters/notes.txt: not a PC File 5.0 letter"
  no_debris text text/2019
}
# To standard output the files come in name order within each folder,
# then its subfolders in name order; --detect lists every file found.
t_tree_order() {
  make_tree
  run 0 "$tool" -r letters
  cat "$golden/letter.txt" "$golden/accents_crlf.cp437.txt" "$golden/long.txt" >want
  same "$work/out" want
  run 0 "$tool" --detect -r letters
  printf '%s\n' "letters/a.pcl: PC File 5.0 - Letter" "letters/c.pcl: PC File 5.0 - Letter" \
    "letters/notes.txt: not a letter" "letters/2019/b.pcl: PC File 5.0 - Letter" >want
  same "$work/out" want
  # Named files and folders mix, each in its place.
  run 0 "$tool" -r "$ex/letter.pcl" letters/2019 "$ex/long.pcl"
  cat "$golden/letter.txt" "$golden/long.txt" "$golden/long.txt" >want
  same "$work/out" want
  # An empty tree converts nothing, and says so.
  run 0 "$tool" -r -d text letters/2019/empty && says "0 converted, 0 not letters, 0 failed"
  [ ! -e text ] || fail "an empty tree made the output folder"
}
t_folder_without_r() {
  make_tree
  run 2 "$tool" -d text letters && says "pcl2txt: letters: is a folder (-r converts what it holds)"
  [ ! -e text ] || fail "text was made"
  run 4 "$tool" -r -o one.txt letters && says "-o takes a single input; use -d for several"
}
# Refused before anything is written: two files of a tree that would write
# one output, and an output that is one of the tree's files.
t_tree_refusals() {
  mkdir -p letters/sub text
  cp "$ex/letter.pcl" letters/sub/a.pcl
  cp "$ex/letter.pcl" letters/sub/a.PCL
  run 4 "$tool" -r -d text letters && says "letters/sub/a.PCL and letters/sub/a.pcl would both write text/sub/a.txt"
  rm letters/sub/a.PCL
  # A named file and a found one clash too.
  cp "$ex/long.pcl" a.pcl
  run 4 "$tool" -r -d text a.pcl letters/sub && says "a.pcl and letters/sub/a.pcl would both write text/a.txt"
  mkdir text/sub && ln letters/sub/a.pcl text/sub/a.txt
  run 4 "$tool" -r -d text letters && says "output text/sub/a.txt is the same file as input letters/sub/a.pcl; nothing written"
  cmp -s letters/sub/a.pcl "$ex/letter.pcl" || fail "the input was written"
  # Standard output into the tree.
  rm text/sub/a.txt
  run 4 bash -c '"$0" -r letters >>letters/sub/a.pcl' "$tool" && says "standard output is the same file as input letters/sub/a.pcl"
}
# The -d folder inside the tree is not read as input: a second run gives
# the same outputs, and no text of a text.
t_output_folder_inside_tree() {
  make_tree
  rm letters/fifo
  run 0 "$tool" -r -d letters/text letters
  run 0 "$tool" -r -d letters/text letters && says "3 converted, 1 not a letter, 0 failed"
  [ ! -e letters/text/text ] || fail "the output folder was read as input"
  same letters/text/a.txt "$golden/letter.txt"
}
# A folder that cannot be read is named and counted as failed; the rest
# of the tree converts.  Root reads any folder, so only others can test it.
t_unreadable_folder() {
  [ "$(id -u)" -ne 0 ] || { echo "  skipped: root reads every folder"; return 0; }
  make_tree
  mkdir letters/locked && cp "$ex/letter.pcl" letters/locked/x.pcl && chmod 000 letters/locked
  run 2 "$tool" -r -d text letters
  chmod 755 letters/locked
  says "pcl2txt: letters/locked: Permission denied" && says "3 converted, 1 not a letter, 1 failed"
}

run_cases "$@"
