#!/usr/bin/env bash
# Writes the seed corpus: the samples and small fixtures behind a few host
# plans (see plan_decoder.h for the plan bytes).
set -eu
cd "$(dirname "$0")"
out=corpus
rm -f "$out"/seed_*
plans=(
  '\x00\x00\x00\x00\x00\x00\x00\x00'   # plain host, default buffer
  '\x81\x00\x00\x00\x01\x00\x00\x00'   # 1 KiB buffer, stop at the first break
  '\x80\x0b\x01\x02\x05\x00\x00\x00'   # option 0 (the default buffer), 32-bit pair, 1-byte reads, 3rd read fails
  '\x81\x04\x02\x81\x00\x00\x00\x00'   # tell stores nothing, seeks fail from the 2nd on
)
n=0
add() {  # add NAME FILE
  local i=0
  for plan in "${plans[@]}"; do
    { printf "$plan"; cat "$2"; } >"$out/seed_$1_$i"
    i=$((i + 1))
  done
}
for f in ../examples/*.pcl ../examples/*.txt; do add "$(basename "$f")" "$f"; done
tmp=$(mktemp)
for body in ';12,\nab\ncd' ';,\n.FF' ';1,\n.G' 'x;1,\n.\n' ';4294967295,\nX' ';12\nbody,more\nrest' \
            ';1,\n  .GR x\n..GR\n.G\nR\n' ';1,\nab\n.FF cd\nef'; do
  printf "$body" >"$tmp"
  add "fixture$n" "$tmp"
  n=$((n + 1))
done
rm -f "$tmp"
