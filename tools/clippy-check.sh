#!/usr/bin/env bash
# Clippy over the workspace's own code, every target, with every warning
# denied; and the core-only build of `velm`, whose code behind `alloc` is
# left out. Exits 77 (reported as skipped) without clippy.
#
#   clippy-check.sh ROOT WORK
set -euo pipefail
root=$(cd "$1" && pwd) work=$2
cargo=${CARGO:-cargo}
if ! (cd "$root" && "$cargo" clippy --version) >/dev/null 2>&1; then
  echo "SKIPPED: clippy is not installed (rustup component add clippy)"
  exit 77
fi
export CARGO_TARGET_DIR=$work
cd "$root"
echo "clippy-check: cargo clippy --workspace --all-targets"
"$cargo" clippy --workspace --all-targets -- -D warnings
echo "clippy-check: cargo clippy -p velm --no-default-features"
"$cargo" clippy -p velm --no-default-features -- -D warnings
echo "clippy-check: passed"
