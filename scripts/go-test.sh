#!/usr/bin/env bash
# The Go binding (bindings/go) on the libraries of one build folder: go vet,
# go test with the race detector (goroutines convert at once, and the
# library's threads call back into Go), then the README's Go lines run as
# a reader runs them, from the top folder, printing
# tests/fixtures/golden/letter.txt.  Nothing is fetched: the package needs
# Go's standard library alone.
# Usage: scripts/go-test.sh BUILD_DIR (the folder holding libvs_pcl_host.so.1)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
VS_PCL_LIBDIR=$(cd "$1" && pwd)
# GOFLAGS of the caller's (-mod=mod, say) would refuse the workspace below.
export VS_PCL_LIBDIR GOPROXY=off GOFLAGS=

(cd bindings/go && go vet ./... && go test -race -count=1 ./...)

# The README's block after its marker, as the main package of a module of
# its own, in a workspace with the binding's module.
readme=$VS_PCL_LIBDIR/go-readme
rm -rf "$readme" && mkdir -p "$readme/snippet"
awk '/^<!-- CI runs the next block with go run/ {marked = 1; next}
  marked && /^```go$/ {on = 1; next}
  on && /^```$/ {exit}
  on' README.md >"$readme/snippet/main.go"
[ -s "$readme/snippet/main.go" ] || { echo "README.md: no Go block after the CI marker"; exit 1; }
printf 'module readme\n\ngo 1.19\n' >"$readme/snippet/go.mod"
printf 'go 1.19\n\nuse (\n\t%s\n\t%s\n)\n' "$readme/snippet" "$PWD/bindings/go" >"$readme/go.work"
GOWORK=$readme/go.work go run readme | cmp - tests/fixtures/golden/letter.txt
echo "go-test.sh: vet, tests and the README's Go lines passed"
