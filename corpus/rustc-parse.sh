#!/usr/bin/env bash
# Runs the compiler's own parser over corpus files, each with its crate's
# edition: the check to make before adding a file to exclusions.txt. It only
# parses (no name resolution, no feature gates), so a file it accepts is not a
# candidate unless it needs nightly syntax behind a cfg. The parse-only mode
# is an unstable flag, hence RUSTC_BOOTSTRAP for this one command.
#
#   corpus/rustc-parse.sh FILE...   (paths inside CACHE/crates/NAME-VERSION/)
set -uo pipefail

status=0
for f in "$@"; do
  dir=$(dirname "$(realpath "$f")")
  # The crate root is the nearest directory above the file with a Cargo.toml.
  while [[ $dir != / && ! -f $dir/Cargo.toml ]]; do dir=$(dirname "$dir"); done
  edition=$(sed -n 's/^edition = "\(.*\)"/\1/p' "$dir/Cargo.toml" 2>/dev/null | head -n1)
  if RUSTC_BOOTSTRAP=1 rustc -Zparse-crate-root-only --edition "${edition:-2015}" \
      --crate-type lib -o /dev/null "$f"; then
    echo "$f: accepted by rustc (edition ${edition:-2015})"
  else
    status=1
  fi
done
exit $status
