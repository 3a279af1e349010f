#!/usr/bin/env bash
# Checks that the crates work as a user gets them.
#
#   package-check.sh package  ROOT WORK   packages the workspace from a copy of
#       the files git tracks (as a clean clone has them), with verification,
#       then builds and runs a user crate, and builds the core-only crate,
#       against the unpacked .crate files alone
#   package-check.sh no-alloc ROOT WORK   builds `velm` without default features
#       and the core-only crate against the repository, warnings denied
#   package-check.sh compiler ROOT WORK   builds `velm_derive` with a C++
#       compiler that does not exist and with one held to C++17, and checks
#       that each gives the one message of the build script
#
# WORK is a scratch directory (emptied first). Cargo runs offline when its
# caches allow, and falls back to the network otherwise.
set -euo pipefail

mode=$1 root=$(cd "$2" && pwd) work=$3
fixtures=$root/tools/package-check
cargo=${CARGO:-cargo}
# shellcheck source=copy-tracked.sh
source "$(dirname "${BASH_SOURCE[0]}")/copy-tracked.sh"
# shellcheck source=cargo-offline.sh
source "$(dirname "${BASH_SOURCE[0]}")/cargo-offline.sh"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# A crate of its own (its own workspace) from a fixture, with `deps` as its
# dependency table and `extra` appended to the manifest.
make_crate() {
  local name=$1 kind=$2 dir=$3 deps=$4 extra=${5:-}
  mkdir -p "$dir"
  cp -r "$fixtures/$name/src" "$dir/"
  cat >"$dir/Cargo.toml" <<TOML
[package]
name = "velm-check-$name"
version = "0.0.0"
edition = "2021"
publish = false

$kind

[dependencies]
$deps

[workspace]

[profile.dev]
panic = "abort"
[profile.release]
panic = "abort"
$extra
TOML
}

no_alloc_lib='[lib]
crate-type = ["staticlib"]'

case $mode in
package)
  stage=$work/clone
  mkdir -p "$stage"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    copy_tracked "$root" "$stage"
  else
    (cd "$root" && tar --exclude=./target --exclude='./build*' --exclude=./.cache -cf - .) | tar -C "$stage" -xf -
  fi
  # Members that say `publish = false` (tests, examples, benchmarks) may
  # reach outside their directory, so they are left out, as `cargo publish`
  # leaves them out.
  excludes=()
  while IFS= read -r manifest; do
    grep -q '^publish *= *false' "$manifest" &&
      excludes+=(--exclude "$(sed -n 's/^name *= *"\(.*\)"/\1/p' "$manifest" | head -n1)")
  done < <(cd "$stage" && "$cargo" metadata --no-deps --offline --format-version 1 |
    grep -o '"manifest_path":"[^"]*"' | sed 's/^"manifest_path":"//; s/"$//')
  # Cargo verifies the packages of a workspace through a registry of its own
  # that unpacks them where a registry's sources go, and reuses a package
  # it finds unpacked there: an earlier run's package would be built in
  # place of this one.
  for unpacked in "${CARGO_HOME:-$HOME/.cargo}"/registry/src/*/{velm,velm_derive}-[0-9]*; do
    if [[ -e $unpacked ]]; then rm -rf "$unpacked"; fi
  done
  echo "package-check: cargo package --workspace ${excludes[*]} in a copy of the tracked files"
  (cd "$stage" && CARGO_TARGET_DIR=$stage/target \
    cargo_maybe_offline package --workspace "${excludes[@]}" --allow-dirty)

  crates=$work/crates
  mkdir -p "$crates"
  for c in "$stage"/target/package/*.crate; do
    tar -C "$crates" -xzf "$c"
    echo "package-check: $(basename "$c"): $(stat -c %s "$c") bytes, $(tar -tzf "$c" | wc -l) files"
  done
  velm=$(cd "$crates" && ls -d velm-[0-9]*) derive=$(cd "$crates" && ls -d velm_derive-[0-9]*)
  version=${velm#velm-}
  patch="[patch.crates-io]
velm = { path = \"$crates/$velm\" }
velm_derive = { path = \"$crates/$derive\" }"

  echo "package-check: a user crate against the unpacked packages"
  make_crate user "" "$work/user" "velm = \"=$version\"" "$patch"
  (cd "$work/user" && cargo_maybe_offline run --quiet)
  echo "package-check: the core-only crate against the unpacked packages"
  make_crate no_alloc "$no_alloc_lib" "$work/no_alloc" \
    "velm = { version = \"=$version\", default-features = false, features = [\"derive\"] }" "$patch"
  (cd "$work/no_alloc" && cargo_maybe_offline build --quiet)
  ;;
no-alloc)
  # Warnings are errors here: the core-only code is built by no other check.
  export RUSTFLAGS="${RUSTFLAGS:+$RUSTFLAGS }-D warnings"
  echo "package-check: cargo build -p velm --no-default-features"
  (cd "$root" && CARGO_TARGET_DIR=$work/target cargo_maybe_offline build --quiet -p velm --no-default-features)
  echo "package-check: the core-only crate against the repository"
  make_crate no_alloc "$no_alloc_lib" "$work/no_alloc" \
    "velm = { path = \"$root/crates/velm\", default-features = false, features = [\"derive\"] }"
  (cd "$work/no_alloc" && CARGO_TARGET_DIR=$work/target cargo_maybe_offline build --quiet)
  ;;
compiler)
  # expect_message WHAT LOG EXPECTED VAR=VALUE...: builds velm_derive with
  # the given environment, expecting failure; the build script's message
  # must be there, once, with EXPECTED in it, and no panic.
  expect_message() {
    local what=$1 log=$work/compiler-$2.log expected=$3
    shift 3
    echo "package-check: velm_derive with $what"
    if (cd "$root" && env "$@" CARGO_TARGET_DIR="$work/target" "$cargo" build --offline -p velm_derive) >"$log" 2>&1; then
      echo "package-check: the build succeeded with $what" >&2
      return 1
    fi
    local ok=1
    [[ $(grep -c '^ *error: velm_derive: ' "$log") == 1 ]] || ok=0
    grep -q 'needs a C++20 compiler, such as' "$log" || ok=0
    grep -q 'point CXX at it' "$log" || ok=0
    grep -q -F "$expected" "$log" || ok=0
    ! grep -q 'panicked' "$log" || ok=0
    if ((!ok)); then
      echo "package-check: unexpected output with $what (wanted \"$expected\"):" >&2
      cat "$log" >&2
      return 1
    fi
    sed -n 's/^ *error: velm_derive: /  /p' "$log"
  }
  expect_message "CXX=/nonexistent" missing \
    'cannot run the C++ compiler `/nonexistent` (from CXX)' CXX=/nonexistent
  expect_message "CXXFLAGS=-std=c++17" cxx17 \
    'cannot compile C++20 with CXXFLAGS `-std=c++17`' CXXFLAGS=-std=c++17
  ;;
*)
  echo "usage: package-check.sh package|no-alloc|compiler ROOT WORK" >&2
  exit 2
  ;;
esac
echo "package-check: $mode: passed"
