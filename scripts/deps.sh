#!/usr/bin/env bash
# Installs what building and testing libvs_pcl needs, and only what is
# missing: a no-op on a machine that has it all.  --converter: only what
# building the module and pcl2txt needs (scripts/demo.sh).  apt's output
# goes to a log, shown only if it fails.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
have_cmd pkg-config || need+=(pkg-config)
# pcl2txt reads archives with libarchive (its header at build time).
have_pkg libarchive-dev || need+=(libarchive-dev)
converter=false all=false cross=false web=false windows=false
for arg in "$@"; do
  case $arg in
    --converter) converter=true ;;
    --all) all=true web=true windows=true ;;
    --cross) cross=true ;;
    --web) web=true ;;
    --windows) windows=true ;;
    *) echo "usage: $0 [--converter] [--all] [--cross] [--web] [--windows]" >&2; exit 2 ;;
  esac
done
# What the tests need besides.
if ! $converter; then
  have_cmd nm || need+=(binutils)
  have_pkg libgtest-dev || need+=(libgtest-dev)
  have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
  # The manual pages' and the completion's test.
  have_cmd groff || need+=(groff-base)
  have_cmd man || need+=(man-db)
  [ -r /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
  # The identification test: file(1), and the shared MIME database with
  # GIO's gio to read it.
  have_cmd file || need+=(file)
  have_cmd update-mime-database || need+=(shared-mime-info)
  have_cmd gio || need+=(libglib2.0-bin)
fi
if $web; then
  # The page (scripts/web.sh): Debian's Emscripten, and Node.js with npm for
  # its build; the page's npm packages come from web/package-lock.json.
  # playwright-core, for the page's tests, asks for Node.js 20 or newer.
  have_cmd emcc || need+=(emscripten)
  have_cmd node || need+=(nodejs)
  have_cmd npm || need+=(npm)
fi
if $all; then
  # The page's tests drive Debian's Chromium headless.
  have_cmd chromium || need+=(chromium)
  # What CI adds: clang with its sanitizer and fuzzer runtimes, valgrind,
  # iconv and time for the comparison benchmark, and what the packages'
  # test needs.
  have_cmd clang++ || need+=(clang)
  have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
  have_cmd valgrind || need+=(valgrind)
  have_cmd clang-format || need+=(clang-format)
  have_cmd iconv || need+=(libc-bin)
  [ -x /usr/bin/time ] || need+=(time)
  # The archives the tests make, one format each (LHA they write themselves).
  have_cmd zip || need+=(zip)
  have_cmd genisoimage || need+=(genisoimage)
  have_cmd 7z || need+=(p7zip-full)
  have_cmd gcab || need+=(gcab)
  have_cmd xz || need+=(xz-utils)
  # The Debian packages: dpkg-buildpackage with debhelper, lintian, and a C
  # compiler for building the example host against the installed header.
  have_cmd dpkg-buildpackage || need+=(dpkg-dev)
  have_cmd dh || need+=(debhelper)
  have_cmd lintian || need+=(lintian)
  # The README's blocks on a clean root (scripts/clean-root.sh).
  have_cmd debootstrap || need+=(debootstrap)
  have_cmd cc || need+=(gcc)
  # The Python package: its wheel built offline, a venv, pytest, Dask's
  # distributed for the batch example, and pkg-config for the example on
  # libvs_pcl_host.
  for pkg in python3-build python3-setuptools python3-wheel python3-venv python3-pytest python3-distributed \
    pkg-config; do
    have_pkg "$pkg" || need+=("$pkg")
  done
fi
if $cross; then
  # scripts/cross-test.sh: Debian's cross compilers with their sysroots,
  # qemu-user to run what they build, and GoogleTest's source to build it
  # for each target.
  for triple in aarch64-linux-gnu s390x-linux-gnu i686-linux-gnu; do
    have_cmd "$triple-g++" || need+=("g++-$triple")
  done
  for qemu in qemu-aarch64 qemu-s390x qemu-i386; do
    have_cmd "$qemu" || { need+=(qemu-user); break; }
  done
  [ -r /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
fi
if $windows; then
  # scripts/windows-test.sh: mingw-w64 (its POSIX-threads g++ and binutils),
  # wine64 to run what it builds, and GoogleTest's source to build it for
  # Windows.
  have_cmd x86_64-w64-mingw32-g++-posix || need+=(mingw-w64)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  [ -r /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
fi

[ ${#need[@]} -eq 0 ] && exit 0
log=${TMPDIR:-/tmp}/vs_pcl-deps.log
echo "Installing with apt-get: ${need[*]} (its output: $log)" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# After sudo, through env: sudo's env_reset drops what stands before it.
if ! { $sudo apt-get update -q && $sudo env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${need[@]}"; } >"$log" 2>&1; then
  tail -20 "$log" >&2
  exit 1
fi
