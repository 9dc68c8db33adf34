#!/usr/bin/env bash
# Runs the README's blocks as a newcomer would: each in a fresh Debian 12
# root (debootstrap minbase, plus git and sudo), with the clone copied into
# the home of a user who has sudo, the block's lines run as written by that
# user, from the clone's top folder.  The blocks are the ones after a
# "<!-- The clean-root check runs the lines of the next block: NAME -->"
# line; the blocks of one NAME run in order in one root, a sh block with
# bash -e, a python block with the venv the README makes, ~/vs_pcl/bin/python.
# Run as root: debootstrap and chroot need it.
# Usage: scripts/clean-root.sh WORK_DIR [NAME...]  (every marked block when
# no NAME is given).  WORK_DIR keeps the root as debootstrap made it and
# the packages apt downloaded, for the next block and the next run.
# VS_PCL_DEBIAN_MIRROR: the Debian mirror (deb.debian.org's by default).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
shift
mirror=${VS_PCL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
marker='<!-- The clean-root check runs the lines of the next block: '
names=("$@")
[ ${#names[@]} -gt 0 ] ||
  mapfile -t names < <(sed -n "s/^${marker}\(.*\) -->$/\1/p" "$src/README.md" | uniq)
[ ${#names[@]} -gt 0 ] || { echo "README.md: no block marked for the clean-root check"; exit 1; }

base=$work/base.tar root=$work/root
mkdir -p "$work/debootstrap" "$work/apt"
if [ ! -s "$base" ]; then
  rm -rf "$work/base"
  echo "debootstrap: Debian 12 minbase with git and sudo"
  debootstrap --variant=minbase --include=git,sudo --cache-dir="$work/debootstrap" \
    bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; exit 1; }
  # A user with sudo, as on a desktop install.
  chroot "$work/base" useradd -m -s /bin/bash -G sudo newcomer
  echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$work/base/etc/sudoers.d/newcomer"
  tar -C "$work/base" -cf "$base" . && rm -rf "$work/base"
fi

unmount() { for m in var/cache/apt/archives dev/pts proc; do ! mountpoint -q "$root/$m" || umount "$root/$m"; done; }
trap unmount EXIT
failed=()
for name in "${names[@]}"; do
  unmount
  rm -rf "$root" && mkdir -p "$root" && tar -C "$root" -xf "$base"
  # What a booted system has: /proc, and pseudo-terminals (script(1) in the
  # tests).
  mount -t proc proc "$root/proc"
  mount --bind /dev/pts "$root/dev/pts"
  # apt's downloads are kept between blocks (installed from, never trusted
  # more than apt's own check of them).
  mount --bind "$work/apt" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  chroot "$root" apt-get update -q >"$work/$name.log" 2>&1
  "$src/scripts/copy-source.sh" "$root/home/newcomer/vs_pcl"
  # Each block of the name as a file: 1.sh, 2.py and so on.
  awk -v want="${marker}${name} -->" -v dir="$root/home/newcomer" '$0 == want {marked = 1; next}
    marked && /^```(sh|bash|python)$/ {n++; file = dir "/" n (/python/ ? ".py" : ".sh"); on = 1; marked = 0; next}
    on && /^```$/ {on = 0; close(file); next}
    on {print > file}' "$src/README.md"
  blocks=$(cd "$root/home/newcomer" && ls -1 [0-9]*.sh [0-9]*.py 2>/dev/null | sort -n || true)
  [ -n "$blocks" ] || { echo "README.md: no block \"$name\""; exit 1; }
  chroot "$root" chown -R newcomer: /home/newcomer
  echo "== \"$name\", as newcomer in a fresh root:"
  start=$SECONDS status=0
  for b in $blocks; do
    sed 's/^/   /' "$root/home/newcomer/$b"
    run="bash -e -x ../$b"  # -e: the block stops at its first failing line, as a reader would
    [ "${b##*.}" = sh ] || run="\$HOME/vs_pcl/bin/python ../$b"
    chroot "$root" su - newcomer -c "cd vs_pcl && $run" </dev/null >>"$work/$name.log" 2>&1 || { status=$?; break; }
  done
  if [ "$status" -eq 0 ]; then
    echo "   passed in $((SECONDS - start)) s"
  else
    echo "   FAILED in $((SECONDS - start)) s; the end of $work/$name.log:"
    tail -25 "$work/$name.log" | sed 's/^/   /'
    failed+=("$name")
  fi
done
unmount
[ ${#failed[@]} -eq 0 ] || { echo "clean root: failed: ${failed[*]}"; exit 1; }
echo "clean root: every block passed: ${names[*]}"
