#!/usr/bin/env bash
# Runs the `velm` crate's tests under a nightly-only checker:
#   nightly-check.sh miri TARGET_DIR [MIRIFLAGS...]   Miri (aliasing model by flags)
#   nightly-check.sh asan TARGET_DIR                  AddressSanitizer
# Every feature is on, so the optional owners run too. The compile-fail
# cases run rustc and are left to the stable `cargo test`.
# Exits 77 (CTest's skip code here) when the toolchain or the component is
# missing, saying what to install.
set -euo pipefail

check=${1:?usage: nightly-check.sh miri|asan TARGET_DIR [MIRIFLAGS...]}
target_dir=${2:?missing target directory}
shift 2

skip() {
  echo "SKIPPED: $*"
  exit 77
}

if ! command -v rustup >/dev/null || ! rustup run nightly rustc --version >/dev/null 2>&1; then
  skip "no nightly Rust toolchain (rustup toolchain install nightly --component miri,rust-src)"
fi

export CARGO_TARGET_DIR=$target_dir
case $check in
  miri)
    cargo +nightly miri --version >/dev/null 2>&1 ||
      skip "Miri is not installed (rustup component add miri rust-src --toolchain nightly)"
    export MIRIFLAGS="$*"
    echo "miri: MIRIFLAGS='$MIRIFLAGS'"
    exec cargo +nightly miri test -p velm --all-features
    ;;
  asan)
    export RUSTFLAGS=-Zsanitizer=address RUSTDOCFLAGS=-Zsanitizer=address
    exec cargo +nightly test --target x86_64-unknown-linux-gnu -p velm --all-features -- --exact --skip compile_fail
    ;;
  *)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
