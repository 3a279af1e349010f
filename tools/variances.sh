#!/usr/bin/env bash
# Prints the variance rustc infers for each type read from standard input,
# one type a line, written with the lifetime 'a and the type parameter T:
#   echo "BTreeMap<&'a str, T>" | tools/variances.sh
# Each line becomes a struct W<'a, T>(TYPE, T) under nightly's
# #[rustc_dump_variances]; the output is "TYPE  ['a: ..., T: ...]", where +
# is covariant, - contravariant, o invariant and * bivariant.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
types=()
{
  echo '#![feature(rustc_attrs)]'
  echo '#![allow(dead_code, internal_features)]'
  echo 'use std::{rc::Rc, sync::Arc, cell::*, collections::*, hash::RandomState};'
  while IFS= read -r ty; do
    [[ -z $ty || $ty == \#* ]] && continue
    types+=("$ty")
    echo "#[rustc_dump_variances] struct W${#types[@]}<'a, T>($ty, T);"
  done
} >"$work/probe.rs"
rustc +nightly --edition 2021 --crate-type lib -o "$work/probe.rlib" "$work/probe.rs" >"$work/out" 2>&1 || true
# Each result names its line (the struct's index plus the two header lines
# and the `use`).
awk -v n="${#types[@]}" '
  /^error: \[/ { v = substr($0, 8); next }
  v != "" && /--> / { split($2, a, ":"); print a[2] - 3 "\t" v; v = "" }
' "$work/out" | sort -n | while IFS=$'\t' read -r i v; do
  printf '%-60s %s\n' "${types[i-1]}" "$v"
done
grep -E '^error(\[|:)' "$work/out" | grep -v '^error: \[' >&2 || true
