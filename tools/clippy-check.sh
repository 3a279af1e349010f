#!/usr/bin/env bash
# Clippy over the workspace's own code, every target, with every warning
# denied; the core-only build of `velm`, whose code behind `alloc` is left
# out; and the derive's build script as it compiles on an MSVC host and on
# macOS (each when its Rust target is installed), whose code for those
# hosts the host's build leaves out. Exits 77 (reported as skipped) without
# clippy.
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
# The build script as a binary of a crate of its own, with its MSVC-host
# dependency, checked for each host.
script=$work/build-script
mkdir -p "$script"
msvc_req=$(sed -n 's/^find-msvc-tools = \(.*\)$/\1/p' "$root/crates/velm_derive/Cargo.toml")
cat >"$script/Cargo.toml" <<TOML
[package]
name = "velm-check-build-script"
version = "0.0.0"
edition = "2021"
publish = false

[[bin]]
name = "build-script"
path = "$root/crates/velm_derive/build.rs"

[target.'cfg(target_env = "msvc")'.dependencies]
find-msvc-tools = $msvc_req

[workspace]
TOML
for triple in x86_64-pc-windows-msvc aarch64-apple-darwin; do
  if [[ ! -d $(rustc --print sysroot)/lib/rustlib/$triple/lib ]]; then
    echo "clippy-check: the build script for $triple: not checked, the Rust target is not installed (rustup target add $triple)"
    continue
  fi
  echo "clippy-check: the build script for $triple"
  # Offline first, as the caches usually allow (--offline must come before
  # the `--` of clippy's own options).
  if ! (cd "$script" && "$cargo" fetch --quiet --offline) 2>/dev/null; then
    (cd "$script" && "$cargo" fetch --quiet)
  fi
  (cd "$script" && "$cargo" clippy --quiet --offline --target "$triple" -- -D warnings)
done
echo "clippy-check: passed"
