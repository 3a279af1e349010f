# Sourced by the checks that build with Cargo.
#
# cargo_maybe_offline ARGS...: runs "$cargo" offline first, as the caches
# usually allow; only a failure to resolve without the network is retried
# online. $work is the scratch directory for the offline attempt's log.
cargo_maybe_offline() {
  local log=$work/cargo-offline.log
  if "$cargo" "$@" --offline 2>"$log"; then
    cat "$log" >&2
    return 0
  fi
  if grep -q -e 'offline' -e 'failed to download' -e 'no matching package' "$log"; then
    echo "$(basename "$0" .sh): offline resolution failed, retrying with the network" >&2
    "$cargo" "$@"
  else
    cat "$log" >&2
    return 1
  fi
}
