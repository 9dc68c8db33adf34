#!/usr/bin/env bash
# End-to-end tests of pcl2txt on collections: folder trees with -r, their
# order, what they hold besides letters, and the refusals that keep a tree's
# outputs from clashing with each other or with its inputs.
# Each t_NAME function is one case; CMake registers each as a test.
# Usage: pcl2txt_collections_test.sh BUILD_DIR SOURCE_DIR [CASE...]   (no CASE: all)
set -u
. "$(dirname "$0")/../support/case_runner.sh"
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
  if grep -q notes "$work/err"; then fail "notes.txt was named"; fi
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
# Files or members that would write one output are each refused, naming
# the other, and the rest of the run converts: a backup beside its original,
# a named file beside a found one, a member with and without an extension.
t_clashes_cost_their_documents() {
  mkdir -p letters/sub
  cp "$ex/letter.pcl" letters/sub/LETTER.PCL
  cp "$ex/accents_crlf.pcl" letters/sub/LETTER.BAK
  cp "$ex/long.pcl" letters/other.pcl
  run 2 "$tool" -r -d text letters
  says "letters/sub/LETTER.BAK: refused: letters/sub/LETTER.PCL would write the same output text/sub/LETTER.txt"
  says "letters/sub/LETTER.PCL: refused: letters/sub/LETTER.BAK would write the same output text/sub/LETTER.txt"
  says "1 converted, 0 not letters, 2 failed"
  cmp -s text/other.txt "$golden/long.txt" || fail "other.pcl was not converted"
  [ ! -e text/sub ] || fail "a folder was made for the refused: $(ls -R text/sub)"
  rm -rf text letters/sub
  cp "$ex/letter.pcl" a.pcl && cp "$ex/letter.pcl" letters/a.pcl
  run 2 "$tool" -r -d text a.pcl letters && says "a.pcl: refused: letters/a.pcl would write the same output text/a.txt"
  [ -e text/other.txt ] || fail "other.pcl was not converted beside the clash"
}
t_archive_clashes_cost_their_members() {
  archives_built || skip "built without archives"
  needs zip
  cp "$ex/letter.pcl" x && cp "$ex/long.pcl" x.pcl && cp "$ex/accents_crlf.pcl" y.pcl
  zip -q disk.zip x x.pcl y.pcl && rm -rf text
  run 2 "$tool" -d text disk.zip && says "disk.zip:x: refused: disk.zip:x.pcl would write the same output text/disk/x.txt"
  says "disk.zip:x.pcl: refused: disk.zip:x would write the same output" && says "1 converted, 0 not letters, 2 failed"
  [ -e text/disk/y.txt ] && [ ! -e text/disk/x.txt ] || fail "disk.zip: $(ls text/disk)"
}
# The same-file check finds the input an output is, among many and in any
# order of the command line.
t_same_file_among_many_inputs() {
  local i inputs=()
  for i in $(seq -w 1 40); do cp "$ex/letter.pcl" "f$i.pcl"; done
  for i in $(seq -w 40 -1 1); do inputs+=("f$i.pcl"); done
  mkdir text && ln f29.pcl text/f05.txt
  run 4 "$tool" -d text "${inputs[@]}" && says "output text/f05.txt is the same file as input f29.pcl; nothing written"
  [ "$(ls text)" = f05.txt ] || fail "written: $(ls text | xargs)"
}
# Refused before anything is written: an output that is one of the tree's
# files, standard output into the tree.
t_tree_refusals() {
  mkdir -p letters/sub text
  cp "$ex/letter.pcl" letters/sub/a.pcl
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
# The files -r converts are the files its walk found: one replaced by a
# link to a file outside the tree after the walk is named and not read.
# The swap waits until the tool has the first letter open, which it does
# only once the walk has ended, and a large first letter holds it there.
# race/: a large first letter, which holds pcl2txt -j 1 long enough for a
# file after it to be replaced.  open_first_letter PID waits until PID has
# it open.
open_first_letter() {
  local tries=0
  until ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'race/a.pcl'; do
    tries=$((tries + 1))
    [ "$tries" -lt 1000 ] && kill -0 "$1" 2>/dev/null || { wait "$1"; fail "the first letter was never open"; return 1; }
    sleep 0.01
  done
}
t_tree_file_swapped_after_the_walk() {
  mkdir race && echo ';1,' >race/a.pcl && yes 'a line of the first letter' | head -c 200M >>race/a.pcl
  cp "$ex/letter.pcl" race/z.pcl
  printf ';1,\nthe text of a file outside the tree\n' >outside.pcl
  "$tool" -j 1 -r -d out race 2>"$work/err" &
  local pid=$!
  open_first_letter "$pid" || return
  ln -sf "$work/outside.pcl" race/z.pcl
  wait "$pid" && fail "status 0 with z.pcl replaced"
  says "race/z.pcl: replaced since its folder was read (by a link or another file); not converted"
  [ ! -e out/z.txt ] || fail "out/z.txt holds $(cat out/z.txt)"
}
# A tree deeper than PATH_MAX is walked to its bottom: folders are entered
# one from the other, never by their whole path.
t_tree_deeper_than_path_max() {
  needs python3
  # Made folder by folder from the one before: by path it could not be.
  python3 - deep "$ex/letter.pcl" <<'PY'
import os, sys
os.mkdir(sys.argv[1])
at = os.open(sys.argv[1], os.O_RDONLY)
for _ in range(2500):
    os.mkdir("d", dir_fd=at)
    below = os.open("d", os.O_RDONLY, dir_fd=at)
    os.close(at)
    at = below
letter = os.open("x.pcl", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=at)
os.write(letter, open(sys.argv[2], "rb").read())
PY
  run 0 "$tool" -r deep && same "$work/out" "$golden/letter.txt"
  run 0 "$tool" -r --detect deep && grep -q '/d/x.pcl: PC File 5.0 - Letter$' "$work/out" || fail "--detect: $(tail -c 100 "$work/out")"
}
t_unreadable_folder() {
  make_tree
  mkdir letters/locked && cp "$ex/letter.pcl" letters/locked/x.pcl
  # Root reads every folder: an ordinary user runs the tool then.
  local as=() runs=$tool
  if [ "$(id -u)" -eq 0 ]; then
    others_tool
    chmod -R a+rX letters && chmod 777 "$work"
    as=("${as_other[@]}") runs=$other_tool
  fi
  chmod 000 letters/locked
  run 2 "${as[@]}" "$runs" -r -d text letters
  chmod 755 letters/locked
  says "pcl2txt: letters/locked: Permission denied" && says "3 converted, 1 not a letter, 1 failed"
}

# Archives.  Each case needs a build that reads them; each format, the
# tool that makes it (the LHA archives are written here, with stored
# members, as DOS archivers wrote them: Debian packages only lhasa, which
# reads them).
archives_built() { "$tool" --version | grep -q '^archives: libarchive'; }
le() { local v=$1 n=$2 i; for ((i = 0; i < n; i++)); do echo $(((v >> (8 * i)) & 255)); done; }
bytes() { printf %s "$1" | od -An -tu1 -v; }
crc16() {
  local c=0 b k
  for b in $(od -An -tu1 -v "$1"); do
    c=$((c ^ b))
    for k in 1 2 3 4 5 6 7 8; do c=$(((c >> 1) ^ (c & 1 ? 0xA001 : 0))); done
  done
  echo "$c"
}
# lzh OUT NAME=FILE...: an LHA archive of level-0 headers, members stored
# (-lh0-) under the DOS names given.
lzh() {
  local out=$1 pair name file size sum b h
  shift
  : >"$out"
  for pair in "$@"; do
    name=${pair%%=*} file=${pair#*=}
    size=$(stat -c %s "$file")
    h=($(bytes -lh0-) $(le "$size" 4) $(le "$size" 4) $(le 0x5a2b3c4d 4) 32 0 ${#name} $(bytes "$name") $(le "$(crc16 "$file")" 2))
    sum=0
    for b in "${h[@]}"; do sum=$(((sum + b) & 255)); done
    printf "$(printf '\\%03o' "${#h[@]}" "$sum" "${h[@]}")" >>"$out"
    cat "$file" >>"$out"
  done
  printf '\0' >>"$out"
}
# disk/: what an old disk held; disk.FORMAT: it made into an archive by
# FORMAT's tool, the case skipped when the tool is missing.
make_archive() {
  mkdir -p disk/sub
  cp "$ex/letter.pcl" disk/a.pcl && cp "$ex/long.pcl" disk/sub/b.pcl && cp "$ex/not_a_letter.txt" disk/notes.txt
  case $1 in
    zip) needs zip && (cd disk && zip -qr ../disk.zip a.pcl sub notes.txt) ;;
    tar.gz) (cd disk && tar -czf ../disk.tar.gz a.pcl sub notes.txt) ;;
    tar.xz) needs xz && (cd disk && tar -cJf ../disk.tar.xz a.pcl sub notes.txt) ;;
    lzh) lzh disk.lzh 'A.PCL=disk/a.pcl' 'SUB\B.PCL=disk/sub/b.pcl' 'NOTES.TXT=disk/notes.txt' ;;
    iso) needs genisoimage && genisoimage -quiet -R -o disk.iso disk ;;
    7z) needs 7z && (cd disk && 7z a -bd ../disk.7z a.pcl sub notes.txt >/dev/null) ;;
    cab) needs gcab && (cd disk && gcab -c ../disk.cab a.pcl sub/b.pcl notes.txt) ;;
  esac
}

# One format (a case each, so that a missing tool skips its own): the
# letters inside converted to DIR/ARCHIVE/PATH.txt, nothing unpacked to
# disk; --detect lists each member; standard output has them in archive
# order.
archive_format() {
  archives_built || skip "built without archives"
  local format=$1 a=a b=sub/b
  make_archive "$format"
  [ "$format" = lzh ] && a=A b=SUB/B
  run 0 "$tool" -d text "disk.$format" || fail "$format"
  says "pcl2txt: 2 converted, 1 not a letter, 0 failed"
  same "text/disk/$a.txt" "$golden/letter.txt" && same "text/disk/$b.txt" "$golden/long.txt"
  [ "$(find text -type f | wc -l)" -eq 2 ] || fail "$format: text holds $(find text -type f | xargs)"
  no_debris text "text/disk"
  run 0 "$tool" --detect "disk.$format"
  grep -qixF "disk.$format:$b.pcl: PC File 5.0 - Letter" "$work/out" &&
    grep -qiF "disk.$format:notes.txt: not a letter" "$work/out" || fail "$format --detect: $(cat "$work/out")"
  # In archive order, as the archive lists them.
  run 0 "$tool" "disk.$format"
  : >want
  while read -r member; do
    case $member in
      *[Aa].[Pp][Cc][Ll]) cat "$golden/letter.txt" >>want ;;
      *[Bb].[Pp][Cc][Ll]) cat "$golden/long.txt" >>want ;;
    esac
  done < <("$tool" --detect "disk.$format" 2>/dev/null | sed 's/: .*//')
  same "$work/out" want || fail "$format to standard output"
}
t_archive_zip() { archive_format zip; }
t_archive_tar_gz() { archive_format tar.gz; }
t_archive_tar_xz() { archive_format tar.xz; }
t_archive_lzh() { archive_format lzh; }
t_archive_iso() { archive_format iso; }
t_archive_7z() { archive_format 7z; }
t_archive_cab() { archive_format cab; }
# Texts waiting behind a large letter spill to temporary files, but never
# into the last descriptors, which the letters still to open need.
t_spills_leave_descriptors() {
  { echo ';1,'; yes 'a line of the large letter in front' | head -c 30M; } >big.pcl
  local i
  for i in $(seq -w 1 300); do
    awk -v n="$i" 'BEGIN { printf ";1,\n"; for (l = 0; l < 1500; l++) printf "letter %s, line %d\n", n, l }' >"l$i.pcl"
  done
  "$tool" -j 1 big.pcl l*.pcl >want.txt
  run 0 bash -c 'ulimit -n 64 && exec "$0" -j 16 big.pcl l*.pcl' "$tool"
  cmp -s "$work/out" want.txt || fail "the text differs from -j 1's"
  no_debris "$work"
}
# An archive is closed after its last member: 300 of them convert with 64
# descriptors; two folders named in a row, before them, keep their own files.
t_many_archives_few_descriptors() {
  archives_built || skip "built without archives"
  needs zip
  mkdir -p folder other && cp "$ex/letter.pcl" folder/f.pcl && cp "$ex/letter.pcl" other/g.pcl
  cp "$ex/letter.pcl" m.pcl
  local i
  for i in $(seq -w 1 300); do zip -q "a$i.zip" m.pcl; done
  run 0 bash -c 'ulimit -n 64 && exec "$0" -r -d text folder other a*.zip' "$tool"
  says "302 converted, 0 not letters, 0 failed"
  [ -e text/f.txt ] && [ -e text/g.txt ] && [ -e text/a300/m.txt ] || fail "missing: $(ls text | head -3)"
}
# Members' paths as the archive holds them: a '..' in any part is refused,
# "./a.pcl" is the member a.pcl (a second of it refused), a tar made of
# "." converts, and an archive is one by its name in any letter case.
t_member_paths() {
  archives_built || skip "built without archives"
  needs python3
  mkdir -p d/sub && cp "$ex/letter.pcl" d/a.pcl && cp "$ex/letter.pcl" d/sub/b.pcl
  # Written as they stand: tar(1) would strip the '..' and link the repeats.
  python3 - d/a.pcl <<'PY'
import sys, tarfile
with tarfile.open("climbs.tar", "w") as archive:
    for name in ("sub/../a.pcl", "a.pcl", "./a.pcl"):
        archive.add(sys.argv[1], arcname=name)
PY
  run 2 "$tool" -d text climbs.tar
  says "climbs.tar:sub/../a.pcl: refused: '..' in its path" && says "climbs.tar:./a.pcl: refused: a second member of this path"
  says "1 converted, 0 not letters, 2 failed"
  # Its folders ("./", "./sub/") are neither members nor skipped.
  tar -cf DOT.TAR -C d .
  run 0 "$tool" -d text DOT.TAR
  grep -qx 'pcl2txt: 2 converted, 0 not letters, 0 failed' "$work/err" || fail "DOT.TAR: $(cat "$work/err")"
  same text/DOT/a.txt "$golden/letter.txt" && same text/DOT/sub/b.txt "$golden/letter.txt"
}
# --skip-existing leaves every output that stands and counts it, so that a
# run stopped halfway goes on where it stopped: a tree, an archive's
# members (not even read) and -o alike; -v names each document as it ends,
# in input order, and -q keeps only the failures.
t_skip_existing_and_verbosity() {
  make_tree
  run 0 "$tool" -v -r -d text letters
  says "pcl2txt: letters/a.pcl -> text/a.txt"
  [ "$(grep -c ' -> ' "$work/err")" -eq 3 ] && says "letters/notes.txt: not a PC File 5.0 letter" ||
    fail "-v: $(cat "$work/err")"
  grep ' -> ' "$work/err" | cut -d' ' -f2 | tr '\n' ' ' | grep -qx 'letters/a.pcl letters/c.pcl letters/2019/b.pcl ' ||
    fail "-v out of input order: $(cat "$work/err")"
  rm text/c.txt && echo "kept as it was" >text/a.txt
  run 0 "$tool" --skip-existing -v -r -d text letters
  says "pcl2txt: letters/a.pcl: kept text/a.txt" && says "letters/c.pcl -> text/c.txt"
  says "pcl2txt: 1 converted, 1 not a letter, 0 failed, 2 kept (outputs already there)"
  same text/a.txt - <<<"kept as it was" && same text/c.txt "$golden/accents_crlf.cp437.txt"
  if archives_built && command -v zip >/dev/null; then
    (cd letters && zip -q ../disk.zip a.pcl 2019/b.pcl)
    run 0 "$tool" -d text disk.zip && echo "kept" >text/disk/a.txt
    run 0 "$tool" --skip-existing -d text disk.zip && says "0 converted, 0 not letters, 0 failed, 2 kept"
    same text/disk/a.txt - <<<"kept"
  fi
  echo "kept" >one.txt
  run 0 "$tool" --skip-existing -o one.txt letters/a.pcl && same one.txt - <<<"kept"
  run 0 "$tool" --skip-existing -o /dev/null letters/a.pcl  # a device is written as ever
  run 4 "$tool" --skip-existing letters/a.pcl && says "--skip-existing needs -d or -o FILE"
  run 4 "$tool" -q -v letters/a.pcl && says "-q and -v cannot be used together"
  # -q: the failures alone.
  run 2 "$tool" -q -d text2 letters/a.pcl missing.pcl
  says "missing.pcl: No such file or directory"
  if grep -q "converted" "$work/err"; then fail "-q printed the summary"; fi
}
# --manifest: a line of JSON for each document in input order, which
# Python's json reads back whatever the names' bytes (os.fsencode gives
# each name back exactly), with each verdict, reason, size, text size and
# SHA-256; a re-run with --skip-existing records the skips.
t_manifest() {
  needs python3
  # The SHA-256 comes from nettle, which a cross build's emulator may lack.
  if ! "$tool" --manifest probe.jsonl -d probe "$ex/letter.pcl" 2>probe.err; then
    grep -q "cannot compute SHA-256" probe.err && skip "no nettle where this pcl2txt runs"
    fail "a manifest of one letter: $(cat probe.err)"
  fi
  mkdir -p tree/sub
  local name
  for name in plain.pcl 'new
line.pcl' 'quote".pcl' 'back\slash.pcl' $'esc\033[7m.pcl' $'latin\xe9.pcl' $'overlong\xc0\xaf.pcl' \
    $'surrogate\xed\xa0\x80.pcl' 'café.pcl' $'smile\xf0\x9f\x98\x80.pcl'; do
    cp "$ex/letter.pcl" "tree/sub/$name"
  done
  cp "$ex/not_a_letter.txt" tree/notes.txt && printf 'x;1,\nloose\n' >tree/loose.pcl
  run 2 "$tool" --manifest record.jsonl -r -d text tree missing.pcl
  run 0 bash -c 'cat "$1" | "$0" --manifest record2.jsonl -d text2 -' "$tool" "$ex/letter.pcl"
  python3 - "$work" <<'PY' || fail "the manifest: $(cat record.jsonl)"
import hashlib, json, os, sys
os.chdir(sys.argv[1])
lines = [json.loads(line) for line in open("record.jsonl", encoding="utf-8")]
names = [os.fsencode(entry["input"]) for entry in lines]
walked = [os.path.join(b"tree", name) for name in [b"loose.pcl", b"notes.txt"]]
walked += sorted(os.path.join(b"tree/sub", name) for name in os.listdir(b"tree/sub"))
assert names == walked + [b"missing.pcl"], names
for entry, name in zip(lines, names):
    if name == b"missing.pcl":
        assert entry["verdict"] == "failed" and "No such file" in entry["reason"], entry
        assert entry["sha256"] is None and entry["output"] is None, entry
        continue
    data = open(name, "rb").read()
    assert entry["bytes_in"] == len(data) and entry["sha256"] == hashlib.sha256(data).hexdigest(), entry
    if name.endswith(b"notes.txt"):
        assert (entry["verdict"], entry["output"], entry["bytes_out"]) == ("not-letter", None, 0), entry
    elif name.endswith(b"loose.pcl"):
        assert entry["verdict"] == "loose-header" and "loose header" in entry["reason"], entry
    else:
        assert entry["verdict"] == "letter" and entry["reason"] is None, entry
        assert entry["bytes_out"] == os.path.getsize(os.fsencode(entry["output"])), entry
stdin = json.loads(open("record2.jsonl").read())
assert stdin["input"] == "-" and stdin["bytes_in"] is None and stdin["verdict"] == "letter", stdin
PY
  run 0 "$tool" --manifest - --skip-existing -r -d text tree
  grep -c '"verdict":"skipped","reason":"its output exists"' "$work/out" | grep -qx 10 || fail "skips: $(cat "$work/out")"
  if archives_built && command -v zip >/dev/null; then
    (cd tree/sub && zip -q ../../disk.zip plain.pcl)
    run 0 "$tool" --manifest - -d text disk.zip
    grep -qF '{"input":"disk.zip","member":"plain.pcl","output":"text/disk/plain.txt","verdict":"letter"' "$work/out" ||
      fail "member: $(cat "$work/out")"
  fi
  run 4 "$tool" --manifest - tree/sub/plain.pcl && says "--manifest - needs the text elsewhere"
  # Nor one of the outputs, which the later to be written would replace.
  echo kept >one.txt
  run 4 "$tool" --manifest ./one.txt -o one.txt tree/sub/plain.pcl && says "manifest ./one.txt is the output of tree/sub/plain.pcl"
  same one.txt - <<<kept
  run 4 "$tool" --manifest text//plain.txt -d text tree/sub/plain.pcl && says "is the output of"
  run 4 "$tool" --manifest tree/sub/plain.pcl -d text tree/sub/plain.pcl && says "manifest tree/sub/plain.pcl is the same file as input tree/sub/plain.pcl"
  # Also where the -d folder is not there yet, so that no output can be an input.
  run 4 "$tool" --manifest tree/sub/plain.pcl -d new_text tree/sub/plain.pcl && says "manifest tree/sub/plain.pcl is the same file as input tree/sub/plain.pcl"
  same tree/sub/plain.pcl "$ex/letter.pcl"
}
# An output's name replaces only the last extension, and a leading dot is
# no extension.
t_output_names() {
  cp "$ex/letter.pcl" a.b.pcl && cp "$ex/letter.pcl" .profile && cp "$ex/letter.pcl" plain
  run 0 "$tool" -d text a.b.pcl .profile plain
  local name
  for name in a.b.txt .profile.txt plain.txt; do same "text/$name" "$golden/letter.txt"; done
}
# -r opens the archives it finds, where they lie in the tree: members to
# DIR/FOLDER/ARCHIVE/PATH.txt, named FOLDER/ARCHIVE:PATH, with the
# refusals of a named archive; --no-archives counts them as files.
t_archives_found_in_trees() {
  archives_built || skip "built without archives"
  mkdir -p tree/sub disk/deep && cp "$ex/letter.pcl" tree/a.pcl && cp "$ex/long.pcl" disk/deep/b.pcl
  cp "$ex/not_a_letter.txt" disk/notes.txt
  tar -czf tree/sub/OLD.TAR.GZ -C disk deep notes.txt
  cp "$ex/letter.pcl" climb.pcl && (cd disk && tar -cPf ../tree/sub/climbs.tar ../climb.pcl deep/b.pcl)
  run 2 "$tool" -v -r -d text tree
  says "pcl2txt: tree/sub/OLD.TAR.GZ:deep/b.pcl -> text/sub/OLD/deep/b.txt"
  says "pcl2txt: tree/sub/climbs.tar:../climb.pcl: refused: '..' in its path"
  says "tree/sub/OLD.TAR.GZ:notes.txt: not a PC File 5.0 letter"
  says "pcl2txt: 3 converted, 1 not a letter, 1 failed"
  same text/sub/OLD/deep/b.txt "$golden/long.txt" && same text/sub/climbs/deep/b.txt "$golden/long.txt"
  run 2 "$tool" --detect -r tree/sub/OLD.TAR.GZ tree/sub
  grep -qx 'tree/sub/OLD.TAR.GZ:deep/b.pcl: PC File 5.0 - Letter' "$work/out" || fail "--detect: $(cat "$work/out")"
  run 0 "$tool" --no-archives -r -d text2 tree && says "1 converted, 2 not letters, 0 failed"
  [ "$(find text2 -type f)" = text2/a.txt ] || fail "--no-archives wrote $(find text2 -type f | xargs)"
}
# An archive -r found that is replaced by a link once the tree was walked
# is not read through the link: its members fail, told once.
t_archive_found_swapped_after_the_walk() {
  archives_built || skip "built without archives"
  needs zip
  mkdir race && echo ';1,' >race/a.pcl && yes 'a line of the first letter' | head -c 200M >>race/a.pcl
  cp "$ex/letter.pcl" m.pcl && zip -q race/z.zip m.pcl && printf ';1,\noutside\n' >m.pcl && zip -q outside.zip m.pcl
  "$tool" -j 1 -r -d out race 2>"$work/err" &
  local pid=$!
  open_first_letter "$pid" || return
  ln -sf "$work/outside.zip" race/z.zip
  wait "$pid" && fail "status 0 with z.zip replaced"
  says "race/z.zip:m.pcl: replaced since its folder was read (by a link or another file)"
  [ ! -e out/z/m.txt ] || fail "out/z/m.txt holds $(cat out/z/m.txt)"
}
# Damaged archives cost what is damaged: an encrypted member and one whose
# bytes were flipped fail alone, by name, and the members after them
# convert; a stream cut short converts every member before the cut and
# names where it stopped, once.
t_damaged_archives() {
  archives_built || skip "built without archives"
  needs zip python3
  local n
  for n in 1first 2secret 3third 4fourth 5fifth; do
    awk -v n="$n" 'BEGIN { printf ";1,\n"; for (l = 0; l < 3000; l++) printf "letter %s line %d\n", n, l }' >"$n.pcl"
  done
  zip -q enc.zip 1first.pcl && zip -q -P secret enc.zip 2secret.pcl && zip -q enc.zip 3third.pcl 4fourth.pcl
  run 2 "$tool" -d text enc.zip && says "pcl2txt: enc.zip:2secret.pcl: Passphrase required for this entry"
  says "3 converted, 0 not letters, 1 failed"
  zip -q five.zip [1-5]*.pcl
  python3 - five.zip <<'PY'
import sys, zipfile
path = sys.argv[1]
second = zipfile.ZipFile(path).infolist()[1]
data = bytearray(open(path, "rb").read())
data[second.header_offset + 30 + len(second.filename) + len(second.extra) + 100] ^= 0xFF
open(path, "wb").write(data)
PY
  run 2 "$tool" -d text five.zip && says "pcl2txt: five.zip:2secret.pcl: " && says "4 converted, 0 not letters, 1 failed"
  for n in 1first 3third 4fourth 5fifth; do
    "$tool" "$n.pcl" | cmp -s - "text/five/$n.txt" || fail "five.zip:$n.pcl was not converted whole"
  done
  for n in 1first 2secret 3third 4fourth 5fifth; do head -c 300000 /dev/urandom | base64 >>"$n.pcl"; done
  tar -czf whole.tar.gz [1-5]*.pcl
  head -c $(($(stat -c %s whole.tar.gz) / 2)) whole.tar.gz >cut.tar.gz
  run 2 "$tool" -d text cut.tar.gz && says "pcl2txt: cut.tar.gz: damaged from 3third.pcl on: "
  [ "$(grep -c cut.tar.gz "$work/err")" -eq 1 ] || fail "the cut was told more than once"
  says "2 converted, 0 not letters, 1 failed"
  for n in 1first 2secret; do "$tool" "$n.pcl" | cmp -s - "text/cut/$n.txt" || fail "cut.tar.gz:$n.pcl"; done
  [ "$(ls text/cut | wc -l)" -eq 2 ] || fail "cut.tar.gz wrote $(ls text/cut | xargs)"
  no_debris "$work"
}
# A header that only warns (an owner's name that is not UTF-8) is read
# like any other: its member converts, and so does the one after it.
t_archive_header_warnings() {
  archives_built || skip "built without archives"
  needs python3
  python3 - <<'PY'
import io, tarfile
with tarfile.open("warns.tar", "w", format=tarfile.PAX_FORMAT) as archive:
    for name, text in (("a.pcl", b";1,\nwarned\n"), ("b.pcl", b";1,\nafter\n")):
        member = tarfile.TarInfo(name)
        member.size = len(text)
        if name == "a.pcl":
            member.pax_headers = {"uname": "ownerQ"}
        archive.addfile(member, io.BytesIO(text))
data = bytearray(open("warns.tar", "rb").read())
data[data.find(b"uname=ownerQ") + len("uname=owner")] = 0xE9  # Latin-1, not UTF-8
open("warns.tar", "wb").write(data)
PY
  run 0 "$tool" -d text warns.tar && says "2 converted, 0 not letters, 0 failed"
  same text/warns/a.txt - <<<"warned" && same text/warns/b.txt - <<<"after"
}
# An archive read by several readers at once (one for every eight jobs,
# where members are passed by seeking) converts as one reader does: the
# same texts, failures and messages, the damaged, encrypted and repeated
# members wherever they fall among the readers.
t_archive_read_by_several_readers() {
  archives_built || skip "built without archives"
  needs zip python3
  local i
  for i in $(seq -w 1 40); do
    awk -v n="$i" 'BEGIN { printf ";1,\n"; for (l = 0; l < 200 * n; l++) printf "letter %s line %d\n", n, l }' >"m$i.pcl"
  done
  zip -q many.zip m0*.pcl m1[0-6].pcl && zip -q -P secret many.zip m17.pcl
  cp "$ex/not_a_letter.txt" notes.txt
  zip -q many.zip m1[89].pcl m[23]*.pcl m40.pcl notes.txt
  python3 - many.zip <<'PY'
import sys, zipfile
path = sys.argv[1]
tenth = zipfile.ZipFile(path).getinfo("m10.pcl")
data = bytearray(open(path, "rb").read())
data[tenth.header_offset + 30 + len(tenth.filename) + len(tenth.extra) + 100] ^= 0xFF
open(path, "wb").write(data)
with zipfile.ZipFile(path, "a") as archive:
    archive.writestr("m05.pcl", b";1,\na second m05\n")
PY
  local jobs
  for jobs in 1 24; do
    run 2 "$tool" -j "$jobs" -d "text$jobs" many.zip
    cp "$work/err" "err$jobs"
  done
  same err24 err1
  says "pcl2txt: many.zip:m10.pcl: " && says "pcl2txt: many.zip:m17.pcl: Passphrase required"
  says "many.zip:m05.pcl: refused: a second member of this path"
  diff -r text1 text24 >/dev/null || fail "the texts differ: $(diff -rq text1 text24 | head -3)"
  [ "$(ls text24/many | wc -l)" -eq 38 ] || fail "wrote $(ls text24/many | wc -l) texts"
}
# Names of a ZIP made on DOS (no UTF-8 flag, bytes of code page 437) are
# decoded as the letters' text is, for the outputs and in messages; a name
# that is UTF-8 stays as it is.
t_dos_names_in_archives() {
  archives_built || skip "built without archives"
  needs python3
  python3 - "$ex/letter.pcl" <<'PY'
import sys, zipfile
letter = open(sys.argv[1], "rb").read()
with zipfile.ZipFile("dos.zip", "w") as z:
    for name in ("K_NDIG.PCL", "BRIEF_.PCL", "caf\u00e9.pcl"):
        z.writestr(name, letter)
# The placeholders become the bytes DOS wrote, in both headers of each.
data = open("dos.zip", "rb").read()
data = data.replace(b"K_NDIG.PCL", b"K\x9aNDIG.PCL").replace(b"BRIEF_.PCL", b"BRIEF\x84.PCL")
open("dos.zip", "wb").write(data)
PY
  run 0 "$tool" -d text dos.zip && says "3 converted, 0 not letters, 0 failed"
  local name
  for name in KÜNDIG BRIEFä café; do same "text/dos/$name.txt" "$golden/letter.txt"; done
  run 0 "$tool" --detect dos.zip && grep -qx 'dos.zip:KÜNDIG.PCL: PC File 5.0 - Letter' "$work/out" || fail "--detect: $(cat "$work/out")"
  # A pax name in UTF-8 is read under any locale, C's too.
  python3 - "$ex/letter.pcl" <<'PY'
import sys, tarfile
with tarfile.open("pax.tar", "w", format=tarfile.PAX_FORMAT) as archive:
    archive.add(sys.argv[1], arcname="Gr\u00fc\u00dfe.pcl")
PY
  LC_ALL=C run 0 "$tool" -d text pax.tar && same "text/pax/Grüße.txt" "$golden/letter.txt"
}
# An archive not named as one is read as a letter, which it is not, and
# --loose is not suggested for it, whatever its bytes hold.
t_archive_not_named_as_one() {
  archives_built || skip "built without archives"
  needs zip
  printf ';1,\nthe member\n' >a.pcl && zip -q -0 disk.zip a.pcl && cp disk.zip disk.bin
  run 1 "$tool" disk.bin && says "pcl2txt: disk.bin: not a letter (an archive, by its first bytes)"
  if grep -q -- --loose "$work/err"; then fail "suggests --loose: $(cat "$work/err")"; fi
  run 1 "$tool" --detect disk.bin && grep -qx 'disk.bin: not a letter (an archive, by its first bytes)' "$work/out" || fail "--detect: $(cat "$work/out")"
}
# -o with an archive that yields no member names the archive's own
# failure, not a misuse of -o, and writes nothing.
t_output_file_from_an_archive_without_members() {
  archives_built || skip "built without archives"
  cp "$ex/letter.pcl" a.pcl
  tar -cPf refused.tar "$work/a.pcl" && tar -cf empty.tar --files-from /dev/null
  run 2 "$tool" -o out.txt refused.tar && says "refused.tar:$work/a.pcl: refused: an absolute path"
  run 2 "$tool" -o out.txt empty.tar && says "pcl2txt: empty.tar: nothing in it to convert"
  if grep -q -- '-o takes a single input' "$work/err"; then fail "told as a misuse of -o"; fi
  [ ! -e out.txt ] || fail "out.txt was written"
}
# --archive-limit counts every member's size, the refused ones' too, and
# takes members that total the limit exactly.
t_archive_limit_counts_everything() {
  archives_built || skip "built without archives"
  mkdir -p one two
  cp "$ex/letter.pcl" one/a.pcl && cp "$ex/letter.pcl" one/c.pcl
  head -c 3M /dev/zero >two/a.pcl
  tar -czf refused.tar.gz -C one a.pcl -C ../two a.pcl -C ../one c.pcl
  run 2 "$tool" -d text --archive-limit 1 refused.tar.gz && says "refused.tar.gz: expands past 1 MiB (--archive-limit); nothing converted"
  [ ! -e text ] || fail "refused.tar.gz wrote $(find text | xargs)"
  { echo ';1,'; head -c $((1024 * 1024 - 5 - 2 * $(stat -c %s "$ex/letter.pcl"))) /dev/zero | tr '\0' x; echo; } >one/b.pcl
  tar -cf exact.tar -C one a.pcl b.pcl c.pcl
  run 0 "$tool" -d text --archive-limit 1 exact.tar && says "3 converted, 0 not letters, 0 failed"
  # A header that understates its member's size: the bytes read are
  # counted, and the reading stops at the limit, not at the member's end
  # (where libarchive would find the size wrong).
  needs python3
  python3 - <<'PY'
import struct, zipfile
with zipfile.ZipFile("understated.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("small.pcl", b";1,\nsmall\n")
    archive.writestr("big.pcl", b";1,\n" + b"a line of a letter larger than its header says\n" * 70000)
data = bytearray(open("understated.zip", "rb").read())
big = zipfile.ZipFile("understated.zip").getinfo("big.pcl")
struct.pack_into("<I", data, big.header_offset + 22, 1000)  # the local header's size
at = data.find(b"PK\x01\x02")
while at >= 0:  # the central directory's
    if data[at + 46 : at + 46 + 7] == b"big.pcl":
        struct.pack_into("<I", data, at + 24, 1000)
    at = data.find(b"PK\x01\x02", at + 4)
open("understated.zip", "wb").write(data)
PY
  # One reader: with several, which members are read after the limit is
  # passed depends on their pace.
  run 2 "$tool" -j 1 -d text --archive-limit 1 understated.zip
  says "pcl2txt: understated.zip:big.pcl: the archive expands past 1 MiB (--archive-limit); stopped before this member"
  same text/understated/small.txt - <<<"small" && [ ! -e text/understated/big.txt ] || fail "big.txt was written"
}
# Hostile archives: absolute and climbing paths, a path twice, a member
# that would land outside the -d folder through a link, an archive that
# expands past the limit, an archive inside an archive.
t_hostile_archives() {
  archives_built || skip "built without archives"
  mkdir -p disk/sub && cp "$ex/letter.pcl" disk/a.pcl && cp "$ex/letter.pcl" disk/sub/ok.pcl
  (cd disk/sub && tar --hard-dereference -cPf ../../climbs.tar ../a.pcl ok.pcl "$work/disk/a.pcl")
  run 2 "$tool" -d text climbs.tar
  says "pcl2txt: climbs.tar:../a.pcl: refused: '..' in its path"
  says "pcl2txt: climbs.tar:$work/disk/a.pcl: refused: an absolute path"
  says "1 converted, 0 not letters, 2 failed"
  same text/climbs/ok.txt "$golden/letter.txt"
  [ "$(find text -type f | wc -l)" -eq 1 ] || fail "climbs.tar wrote $(find text -type f | xargs)"
  # A link inside an archive is skipped, as inside a folder.
  (cd disk && ln a.pcl hard.pcl && tar -cf ../linked.tar a.pcl hard.pcl && ln -s a.pcl soft.pcl && tar -rf ../linked.tar soft.pcl)
  run 0 "$tool" -d text linked.tar && says "1 converted, 0 not letters, 0 failed, 2 links or special files skipped"
  # The same path twice: the first converts, the second is refused.
  (cd disk && tar -cf ../twice.tar a.pcl && cp "$ex/long.pcl" a.pcl && tar -rf ../twice.tar a.pcl)
  run 2 "$tool" -d text twice.tar && says "pcl2txt: twice.tar:a.pcl: refused: a second member of this path"
  same text/twice/a.txt "$golden/letter.txt"
  # A link in the -d folder does not take a member elsewhere.
  mkdir -p elsewhere text/links && ln -s "$work/elsewhere" text/links/sub
  mkdir -p disk/sub/new/deeper && cp "$ex/letter.pcl" disk/sub/new/deeper/x.pcl
  (cd disk && tar -cf ../links.tar sub/ok.pcl sub/new/deeper/x.pcl)
  run 2 "$tool" -d text links.tar && says "pcl2txt: links.tar:sub/ok.pcl: refused: it would land outside text"
  says "pcl2txt: links.tar:sub/new/deeper/x.pcl: refused: it would land outside text"
  [ -z "$(ls -A elsewhere)" ] || fail "made in elsewhere/: $(find elsewhere | xargs)"
  # Past the limit, by the headers: nothing of the archive is written.
  { echo ';1,'; yes 'a line of a letter larger than the limit' | head -c 3M; } >disk/big.pcl
  (cd disk && tar -czf ../big.tar.gz a.pcl big.pcl)
  run 2 "$tool" -d text --archive-limit 2 big.tar.gz && says "pcl2txt: big.tar.gz: expands past 2 MiB (--archive-limit); nothing converted"
  [ ! -e text/big ] || fail "big.tar.gz wrote $(find text/big | xargs)"
  run 0 "$tool" -d text --archive-limit 4 big.tar.gz
  # The large member came through a spooled file, the small one from memory.
  "$tool" disk/big.pcl >big.want
  same text/big/big.txt big.want && same text/big/a.txt "$golden/long.txt"  # a.pcl is long.pcl by now
  # An archive inside an archive is a member like any other: not a letter.
  if command -v zip >/dev/null; then
    (cd disk && zip -q inner.zip a.pcl && zip -q ../outer.zip inner.zip sub/ok.pcl)
    run 0 "$tool" --detect outer.zip
    grep -qF "outer.zip:inner.zip: not a letter" "$work/out" || fail "inner.zip: $(cat "$work/out")"
    run 0 "$tool" -d text outer.zip && says "1 converted, 1 not a letter, 0 failed"
    [ ! -e text/outer/inner ] || fail "the inner archive was opened"
  fi
  # Not an archive at all, by its content.
  cp "$ex/letter.pcl" fake.zip
  run 2 "$tool" fake.zip && says "pcl2txt: fake.zip: "
  no_debris text
}

run_cases "$@"
