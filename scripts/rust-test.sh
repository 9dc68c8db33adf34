#!/usr/bin/env bash
# The Rust crate (bindings/rust) against a native build folder BUILD_DIR
# that holds libvs_pcl_host and the module: cargo test --offline, whose
# tests/abi.rs checks the crate's declarations against vs_pcl_host.h;
# clippy where this cargo has it; then the README's Rust block, run from the
# top folder as an example of a copy of the crate, must print
# tests/fixtures/golden/letter.txt.  Cargo builds in BUILD_DIR/rust, so
# nothing is written into the tree.  Uses whichever cargo is on PATH
# (scripts/deps.sh --rust installs Debian's when there is none).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
cd "$(dirname "$0")/.."
scripts/deps.sh --converter --rust
build=$(cd "$1" && pwd)
[ -e "$build/libvs_pcl_host.so" ] || { echo "$build: no libvs_pcl_host.so: build the native library first" >&2; exit 1; }
export VS_PCL_LIBDIR=$build CARGO_TARGET_DIR=$build/rust/target
crate=bindings/rust
echo "$(cargo --version), $(rustc --version)"

cargo test --offline --manifest-path "$crate/Cargo.toml"
if cargo clippy --version >/dev/null 2>&1; then
  cargo clippy --offline --quiet --manifest-path "$crate/Cargo.toml" --all-targets -- -D warnings
else
  echo "clippy: skipped (this cargo has none)"
fi

# The README's block: the marker line, then the fence at once.
copy=$build/rust/readme-crate
rm -rf "$copy" && mkdir -p "$copy"
cp -r "$crate/." "$copy/"
mkdir -p "$copy/examples"
awk '/^<!-- CI runs the lines of the next block as an example of the crate/ {marked = 1; next}
  marked && /^```rust$/ {on = 1; marked = 0; next}
  {marked = 0}
  on && /^```$/ {exit}
  on' README.md >"$copy/examples/readme.rs"
[ -s "$copy/examples/readme.rs" ] || { echo "README.md: no Rust block after its CI marker" >&2; exit 1; }
cargo run --offline --quiet --manifest-path "$copy/Cargo.toml" --example readme | cmp - tests/fixtures/golden/letter.txt
echo "rust: the crate's tests and the README's Rust lines passed"
