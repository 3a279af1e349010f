#!/usr/bin/env bash
# Fetches the crates pinned in corpus/Cargo.toml through cargo and copies each
# one's sources to CACHE/crates/NAME-VERSION (CACHE defaults to .cache/corpus
# in the repository root). A stamp over the manifest and the lock file makes a
# warm run return at once, without cargo and without the network.
#
#   corpus/fetch.sh [CACHE]
#
# Environment: CARGO (the cargo to run; default: cargo on PATH).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
cache=${1:-$root/.cache/corpus}
cargo=${CARGO:-cargo}
manifest=$here/Cargo.toml
lock=$here/Cargo.lock

# The pinned crates as "NAME VERSION" lines, read from the [dependencies]
# table; any line there of another shape is an error, so that a crate is never
# silently left out.
pinned() {
  awk '
    /^\[/ { in_deps = ($0 == "[dependencies]"); next }
    !in_deps || /^[[:space:]]*(#|$)/ { next }
    match($0, /^[A-Za-z0-9_-]+ = "=[^"]+"$/) {
      split($0, kv, " = "); gsub(/"|=/, "", kv[2]); print kv[1], kv[2]; next
    }
    match($0, /package = "[^"]+", version = "=[^"]+"/) {
      s = substr($0, RSTART, RLENGTH); gsub(/package = "|", version = "=|"/, " ", s)
      split(s, f, " "); print f[1], f[2]; next
    }
    { print "corpus/Cargo.toml: cannot read dependency line: " $0 > "/dev/stderr"; exit 1 }
  ' "$manifest"
}

list=$(pinned)
[[ -n $list ]] || { echo "corpus/Cargo.toml: no pinned crates found" >&2; exit 1; }
stamp_want=$(cat "$manifest" "$lock" | sha256sum | cut -d' ' -f1)
stamp=$cache/stamp

if [[ -f $stamp && -d $cache/crates && $(cat "$stamp") == "$stamp_want" ]]; then
  echo "corpus: cache is warm ($(wc -l <<<"$list") crates in $cache/crates)"
  exit 0
fi

# Only the host's dependencies: the corpus scans the pinned crates alone, and
# other targets would pull in large platform crates for nothing.
host=$(rustc -vV 2>/dev/null | sed -n 's/^host: //p' || true)
fetch=("$cargo" fetch --manifest-path "$manifest" --locked ${host:+--target "$host"})
if ! "${fetch[@]}" --offline 2>/dev/null; then
  echo "corpus: fetching through cargo"
  "${fetch[@]}"
fi

registry_src=${CARGO_HOME:-$HOME/.cargo}/registry/src
rm -rf "$cache/crates" "$stamp"
mkdir -p "$cache/crates"
while read -r name version; do
  src=$(find "$registry_src" -mindepth 2 -maxdepth 2 -type d -name "$name-$version" -print -quit)
  [[ -n $src ]] || { echo "corpus: $name $version missing from $registry_src after cargo fetch" >&2; exit 1; }
  cp -R "$src" "$cache/crates/"
done <<<"$list"
echo "$stamp_want" >"$stamp"
echo "corpus: $(wc -l <<<"$list") crates copied to $cache/crates"
