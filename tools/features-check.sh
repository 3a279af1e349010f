#!/usr/bin/env bash
# Builds and tests the `velm` crate with each of its features on its own,
# with none and with all of them.
#
#   features-check.sh list ROOT             prints the feature sets, one a line:
#       `none`, each feature of the manifest but `default`, and `all`
#   features-check.sh check ROOT WORK SET   builds `velm` with the set free of
#       warnings (the library, its tests and its docs) and runs its tests
#
# The features are read from `cargo metadata`, so a new feature is checked
# without changes here. A set without `derive` is built with CXX pointing at
# no compiler, which shows that it needs none. The compile-fail cases give
# the diagnostics of one rustc for the default features and are left to
# `cargo test`; so are the doctests of sets without both `derive` and
# `alloc`, most of which show the derive on an allocating owner. WORK is a
# target directory shared by the sets.
set -euo pipefail

mode=${1:?usage: features-check.sh list ROOT | check ROOT WORK SET}
root=$(cd "${2:?missing ROOT}" && pwd)
cargo=${CARGO:-cargo}
# shellcheck source=cargo-offline.sh
source "$(dirname "${BASH_SOURCE[0]}")/cargo-offline.sh"

# The `[features]` table of `velm` as `name=item item ...` lines. The package
# is the object whose name is followed by its version (a dependency's name
# is followed by its source), and its features are an object (a
# dependency's are an array).
features() {
  local json package table
  json=$(cd "$root" && "$cargo" metadata --no-deps --offline --format-version 1)
  package=${json#*'{"name":"velm","version":"'}
  [[ $package != "$json" ]] || { echo "features-check: no package velm" >&2; return 1; }
  table=${package#*'"features":{'}
  table=${table%%'}'*}
  grep -o '"[^"]*":\[[^]]*\]' <<<"$table" | sed 's/^"\([^"]*\)":\[\(.*\)\]$/\1=\2/; s/[",]/ /g; s/  */ /g'
}

declare -A table=()
while IFS='=' read -r name items; do
  table[$name]=$items
done < <(features)

# enables FEATURE SET...: whether the set turns FEATURE on, directly or
# through other features.
enables() {
  local -A seen=()
  local want=$1 todo=("${@:2}") f
  while ((${#todo[@]})); do
    f=${todo[0]}
    todo=("${todo[@]:1}")
    [[ $f == "$want" ]] && return 0
    [[ -n ${seen[$f]:-} || -z ${table[$f]+set} ]] && continue
    seen[$f]=1
    # shellcheck disable=SC2206
    todo+=(${table[$f]})
  done
  return 1
}

case $mode in
list)
  echo none
  printf '%s\n' "${!table[@]}" | grep -vx default | sort
  echo all
  ;;
check)
  work=${3:?missing WORK} set=${4:?missing SET}
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  case $set in
    none) args=(--no-default-features) on=() ;;
    all) args=(--all-features) on=("${!table[@]}") ;;
    *)
      [[ -n ${table[$set]+set} ]] || { echo "features-check: velm has no feature $set" >&2; exit 2; }
      args=(--no-default-features --features "$set") on=("$set")
      ;;
  esac
  tests=()
  if ! enables derive "${on[@]}"; then
    export CXX=/nonexistent
  fi
  if ! enables derive "${on[@]}" || ! enables alloc "${on[@]}"; then
    tests=(--lib --tests)
  fi
  export CARGO_TARGET_DIR=$work RUSTFLAGS="-D warnings" RUSTDOCFLAGS="-D warnings" VELM_UI_PASS_ONLY=1
  cd "$root"
  echo "features-check: velm ${args[*]}${CXX:+ with CXX=$CXX}"
  cargo_maybe_offline test --quiet -p velm "${args[@]}" "${tests[@]}"
  cargo_maybe_offline doc --quiet --no-deps -p velm "${args[@]}"
  echo "features-check: $set: passed"
  ;;
*)
  echo "usage: features-check.sh list ROOT | check ROOT WORK SET" >&2
  exit 2
  ;;
esac
