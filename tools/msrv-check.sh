#!/usr/bin/env bash
# Checks that the workspace builds and passes its tests on the oldest Rust it
# claims, the `rust-version` of the root Cargo.toml.
#
#   msrv-check.sh ROOT WORK
#
# Installs that toolchain through rustup when it is missing. When it cannot
# be installed (no rustup, no network), or the dependencies cannot be
# resolved, nothing was checked: the script says so and exits 77, which the
# test command reports as skipped.
#
# Three things differ from the test command's own run: the dependencies are
# resolved afresh, preferring versions whose own rust-version allows the
# old toolchain (the lock file holds the newest, which may need a newer
# Rust); only the `pass/` UI cases run, since the expected diagnostics are
# those of the current stable rustc; and the lint packages are left out.
set -euo pipefail

root=$(cd "$1" && pwd) work=$2
skip=77
# shellcheck source=copy-tracked.sh
source "$(dirname "${BASH_SOURCE[0]}")/copy-tracked.sh"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

version=$(sed -n 's/^rust-version *= *"\(.*\)"/\1/p' "$root/Cargo.toml" | head -n1)
[[ -n $version ]] || { echo "msrv-check: no rust-version in $root/Cargo.toml" >&2; exit 1; }

skipped() {
  echo "msrv-check: SKIPPED, Rust $version was not checked: $1"
  exit $skip
}

command -v rustup >/dev/null || skipped "rustup is not installed"
if ! rustup run "$version" rustc --version >/dev/null 2>&1; then
  echo "msrv-check: installing Rust $version"
  timeout 900 rustup toolchain install "$version" --profile minimal >"$work/rustup.log" 2>&1 ||
    { head -n 8 "$work/rustup.log"; skipped "rustup could not install it"; }
fi
echo "msrv-check: $(rustup run "$version" rustc --version)"

# The files git tracks, as a clean clone has them, without the lock file.
ws=$work/ws
mkdir -p "$ws"
copy_tracked "$root" "$ws"
rm -f "$ws/Cargo.lock"
# The lint packages check the derive's output against the warnings of the
# current rustc and clippy, which an old toolchain does not have (nor, before
# 1.85, edition 2024): they are left out of the workspace.
sed -i '/"crates\/velm_derive\/tests\/lints\/\*"/d' "$ws/Cargo.toml"
# Resolution that honours rust-version needs a newer Cargo than the old
# toolchain's own, so the default toolchain resolves.
if ! (cd "$ws" && CARGO_RESOLVER_INCOMPATIBLE_RUST_VERSIONS=fallback cargo generate-lockfile) \
  >"$work/resolve.log" 2>&1; then
  cat "$work/resolve.log"
  skipped "the dependencies could not be resolved"
fi

export CARGO_TARGET_DIR=$work/target VELM_UI_PASS_ONLY=1
cd "$ws"
echo "msrv-check: cargo +$version test --workspace"
cargo "+$version" test --workspace --quiet
echo "msrv-check: cargo +$version build -p velm --no-default-features"
cargo "+$version" build -p velm --no-default-features --quiet
echo "msrv-check: cargo +$version test -p velm --all-features"
cargo "+$version" test -p velm --all-features --quiet
echo "msrv-check: Rust $version: passed"
