#!/usr/bin/env bash
# Installs what building and testing libvs_pcl needs, and only what is
# missing: a no-op on a machine that has it all.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
have_cmd nm || need+=(binutils)
have_cmd pkg-config || need+=(pkg-config)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
if [ "${1:-}" = "--all" ]; then
  # What CI adds: clang with its sanitizer and fuzzer runtimes, valgrind,
  # and iconv for the comparison benchmark.
  have_cmd clang++ || need+=(clang)
  have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
  have_cmd valgrind || need+=(valgrind)
  have_cmd iconv || need+=(libc-bin)
fi

[ ${#need[@]} -eq 0 ] && exit 0
echo "Installing: ${need[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
