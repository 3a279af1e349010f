#!/usr/bin/env bash
# Builds items.rs in the editions 2015, 2018, 2021 and 2024 with rustc's and
# clippy's warnings denied. Exits 77 (reported as skipped) without clippy.
set -euo pipefail
cargo=${CARGO:-cargo}
if ! "$cargo" clippy --version >/dev/null 2>&1; then
  echo "SKIPPED: clippy is not installed (rustup component add clippy)"
  exit 77
fi
cd "$(dirname "${BASH_SOURCE[0]}")"
exec "$cargo" clippy --quiet -p velm-lints-2015 -p velm-lints-2018 -p velm-lints-2021 -p velm-lints-2024 \
  -- -D warnings
