#!/usr/bin/env bash
# Runs the compile-fail UI cases of every package on a second copy of the
# default toolchain that differs in one installed component: `rust-src`,
# which makes rustc quote std's sources in its notes. The copy has rust-src
# when the default toolchain lacks it, and lacks it otherwise, so that the
# test command checks the expected diagnostics in both states.
#
#   ui-components-check.sh ROOT WORK
#
# The copy is the default toolchain's exact version, installed through
# rustup into WORK/rustup (kept between runs), so no toolchain of the
# machine changes. Exits 77 (reported as skipped) when it cannot be
# installed.
set -euo pipefail

root=$(cd "$1" && pwd) work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)

skipped() {
  echo "ui-components-check: SKIPPED: $1"
  exit 77
}

command -v rustup >/dev/null || skipped "rustup is not installed"
# `rustc 1.95.0 (59807616e 2026-04-14)`: a release is named by its number; a
# nightly or beta by its channel and date.
read -r _ release _ date <<<"$(cd "$root" && rustc --version)"
date=${date%)}
case $release in
  *-nightly) version=nightly-$date ;;
  *-beta*) version=beta-$date ;;
  *) version=$release ;;
esac
host=$(cd "$root" && rustc -vV | sed -n 's/^host: //p')
if [[ -d $(cd "$root" && rustc --print sysroot)/lib/rustlib/src/rust/library ]]; then
  want=without
else
  want=with
fi

export RUSTUP_HOME=$work/rustup
toolchain=$RUSTUP_HOME/toolchains/$version-$host
if [[ ! -x $toolchain/bin/cargo ]]; then
  echo "ui-components-check: installing Rust $version into $RUSTUP_HOME"
  CARGO_HOME=$work/cargo-home timeout 900 rustup toolchain install "$version" --profile minimal --no-self-update \
    >"$work/rustup.log" 2>&1 || { tail -n 8 "$work/rustup.log"; skipped "rustup could not install Rust $version"; }
fi
has_src() { [[ -d $toolchain/lib/rustlib/src/rust/library ]]; }
if [[ $want == with ]] && ! has_src; then
  CARGO_HOME=$work/cargo-home rustup component add rust-src --toolchain "$version" >>"$work/rustup.log" 2>&1 ||
    { tail -n 8 "$work/rustup.log"; skipped "rustup could not add rust-src"; }
elif [[ $want == without ]] && has_src; then
  CARGO_HOME=$work/cargo-home rustup component remove rust-src --toolchain "$version" >>"$work/rustup.log" 2>&1
fi
if { [[ $want == with ]] && ! has_src; } || { [[ $want == without ]] && has_src; }; then
  echo "ui-components-check: rust-src is still $( has_src && echo installed || echo missing) in $toolchain" >&2
  exit 1
fi

# The copy's own binaries first on PATH, for cargo and for the cargo that
# trybuild starts; nothing goes through the machine's rustup proxies.
export PATH=$toolchain/bin:$PATH RUSTC=$toolchain/bin/rustc RUSTDOC=$toolchain/bin/rustdoc
export CARGO_TARGET_DIR=$work/target
unset VELM_UI_PASS_ONLY RUSTUP_TOOLCHAIN
echo "ui-components-check: $(rustc --version), $want rust-src"
cd "$root"
exec cargo test --no-fail-fast -p velm -p velm_derive -p velm-ui-renamed --test ui
