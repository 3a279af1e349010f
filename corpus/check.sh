#!/usr/bin/env bash
# Parses every `.rs` file of the fetched corpus with `velm-expand --parse
# --roundtrip --derive` in its crate's edition (round trip, and the derive run
# on every struct, enum and union with its output parsed back), one run per
# crate, except the files listed in corpus/exclusions.txt. Prints each
# failure as FILE:LINE:COL: error: MESSAGE (FILE relative to CACHE/crates),
# one summary line per crate, and a closing `N passed, M failed` over the
# whole corpus. Exits non-zero when any file
# fails, when velm-expand dies, or when an exclusion names no corpus file.
#
#   corpus/check.sh VELM_EXPAND [CACHE]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
expand=$(realpath "${1:?usage: corpus/check.sh VELM_EXPAND [CACHE]}")
cache=${2:-$(dirname "$here")/.cache/corpus}
crates=$cache/crates
[[ -d $crates ]] || { echo "corpus: $crates is missing; run corpus/fetch.sh first" >&2; exit 1; }
cd "$crates"

# Exclusions: "PATH  # reason" lines, PATH relative to CACHE/crates.
declare -A excluded=()
while read -r path _; do
  [[ -z $path || $path == \#* ]] && continue
  [[ -f $path ]] || { echo "corpus/exclusions.txt: $path is not a corpus file" >&2; exit 1; }
  excluded[$path]=1
done <"$here/exclusions.txt"

total_passed=0 total_failed=0 status=0
for crate in */; do
  crate=${crate%/}
  files=()
  while IFS= read -r -d '' f; do
    [[ -n ${excluded[$f]:-} ]] || files+=("$f")
  done < <(find "$crate" -name '*.rs' -type f -print0 | sort -z)
  ((${#files[@]})) || continue
  rc=0
  # Each crate in its own edition, as Cargo builds it (2015 when unnamed).
  edition=$(sed -n 's/^edition = "\(.*\)"/\1/p' "$crate/Cargo.toml" 2>/dev/null | head -n1)
  out=$("$expand" --parse --roundtrip --derive --edition "${edition:-2015}" -- "${files[@]}") ||
    rc=$?
  summary=$(tail -n1 <<<"$out")
  if [[ $summary =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]] && ((rc <= 1)); then
    passed=${BASH_REMATCH[1]} failed=${BASH_REMATCH[2]}
    [[ $out == "$summary" ]] || sed '$d' <<<"$out"
  else
    # A crash or an unreadable summary: count the whole crate as failed.
    [[ -n $out ]] && printf '%s\n' "$out"
    echo "$crate: error: velm-expand exited with status $rc"
    passed=0 failed=${#files[@]}
  fi
  echo "corpus: $crate: $passed passed, $failed failed"
  ((total_passed += passed, total_failed += failed)) || true
  ((failed == 0)) || status=1
done
echo "$total_passed passed, $total_failed failed"
exit $status
