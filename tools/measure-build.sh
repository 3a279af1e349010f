#!/usr/bin/env bash
# Measures the clean compile time of the C++ engine, wall and CPU (user+sys),
# several ways side by side in one run:
#   cargo    `cargo build -p velm_derive` into an empty target directory: the
#            whole crate from nothing, as a user's first build pays for it;
#   units    the build script's own compile commands again, side by side, as
#            it runs them (read back through a logging CXX wrapper);
#   parallel each source the proc-macro compiles (ENGINE_SOURCES of the build
#            script) on its own, all cores, with the flags the build script
#            passed, else with FLAGS below;
#   headers  every engine header in one otherwise empty unit;
#   unity    one translation unit that includes every one of those sources
#            (at the unit's level throughout, without the build script's
#            unoptimised region).
#
#   tools/measure-build.sh [--no-cargo]
#
# Environment: CXX (default c++), FLAGS (compiler flags when the build
# script's cannot be read), JOBS (default nproc), CARGO_PROFILE (dev).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
engine=$root/crates/velm_derive/engine
cxx=${CXX:-c++}
jobs=${JOBS:-$(nproc)}
profile=${CARGO_PROFILE:-dev}
# What the build script passes in a debug build on x86_64 Linux.
flags=${FLAGS:--ffunction-sections -fdata-sections -fPIC -m64 -std=c++20 -w -Og -DVELM_DERIVE_ONLY -c}
with_cargo=1
[[ ${1:-} == --no-cargo ]] && with_cargo=0

work=$(mktemp -d /tmp/measure-build.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The sources the proc-macro compiles, as the build script lists them.
mapfile -t sources < <(sed -n '/^const ENGINE_SOURCES/,/^];/p' "$root/crates/velm_derive/build.rs" |
  grep -o '"[^"]*"' | tr -d '"' | sed "s|^|$engine/src/|")
includes=(-I"$engine/include" -I"$engine/src")

# Runs "$@" and prints LABEL, wall seconds and CPU seconds (user+sys of all
# child processes).
measure() {
  local label=$1 t
  shift
  t=$( { TIMEFORMAT='%R %U %S'; time "$@" >"$work/$label.log" 2>&1; } 2>&1 ) || {
    echo "$label: failed; its output:" >&2
    tail -n 30 "$work/$label.log" >&2
    return 1
  }
  read -r wall user sys <<<"$t"
  printf '%-10s wall %7.2f s   cpu %7.2f s  (user %.2f, sys %.2f)\n' \
    "$label" "$wall" "$(awk "BEGIN { print $user + $sys }")" "$user" "$sys"
}

echo "engine: ${#sources[@]} sources, $(cat "${sources[@]}" | wc -l) lines; $jobs jobs; $($cxx --version | head -n1)"

if ((with_cargo)); then
  target=$work/target
  # The build script's compiler, through a wrapper that logs each command
  # line, so that the plain compiles below use exactly its flags.
  cat >"$work/cxx" <<WRAP
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/cc-commands"
exec $(command -v "$cxx") "\$@"
WRAP
  chmod +x "$work/cxx"
  cargo_build=(cargo build --manifest-path "$root/Cargo.toml" --profile "$profile" -p velm_derive
               --target-dir "$target" -j "$jobs")
  CXX=$work/cxx measure cargo "${cargo_build[@]}"
  # Each unit's command again, all at once, as the build script runs them.
  mapfile -t unit_commands < <(grep -E 'velm_engine_unit[0-9]+\.cpp' "$work/cc-commands" || true)
  compile_units() {
    local c
    for c in "${unit_commands[@]}"; do
      local words=()
      read -ra words <<<"$c"
      # The same command, writing its object nowhere.
      for ((i = 0; i < ${#words[@]}; i++)); do [[ ${words[i]} == -o ]] && words[i + 1]=/dev/null; done
      "$cxx" "${words[@]}" &
    done
    wait
  }
  if ((${#unit_commands[@]})); then
    measure "units(${#unit_commands[@]})" compile_units
  fi
  line=${unit_commands[0]:-}
  if [[ -n $line ]]; then
    read -ra words <<<"$line"
    cc_flags=()
    for ((i = 0; i < ${#words[@]}; i++)); do
      case ${words[i]} in
        -I | -o) ((i++)) || true ;;
        -I* | -c | *.cpp | -o*) ;;
        *) cc_flags+=("${words[i]}") ;;
      esac
    done
    flags="${cc_flags[*]}"
    echo "flags of the build script: $flags"
  else
    echo "flags of the build script not seen; using FLAGS: $flags"
  fi
else
  echo "flags: $flags"
fi

read -ra flag_words <<<"$flags"
# One compiler process per source, at most $jobs at a time.
compile_parallel() {
  local src pid running=0 pids=()
  mkdir -p "$work/obj"
  for src in "${sources[@]}"; do
    obj=${src#"$engine"/src/}
    (
      t0=$EPOCHREALTIME
      "$cxx" "${flag_words[@]}" "${includes[@]}" -c "$src" -o "$work/obj/${obj//\//_}.o"
      awk -v a="$t0" -v b="$EPOCHREALTIME" -v f="$obj" 'BEGIN { printf "%6.2f s  %s\n", b - a, f }' >>"$work/per-file"
    ) &
    pids+=($!)
    if ((++running >= jobs)); then wait -n || return 1; ((running--)) || true; fi
  done
  # Jobs reaped by `wait -n` above report 127 here; the others their status.
  for pid in "${pids[@]}"; do
    wait "$pid" || { local rc=$?; ((rc == 127)) || return 1; }
  done
}
measure parallel compile_parallel
echo "slowest sources (wall, each compiled alongside the others):"
sort -rn "$work/per-file" | head -n 5 | sed 's/^/  /'

# What every translation unit pays before its own code: all engine headers
# (and the standard headers they include) in one otherwise empty unit.
headers=$work/headers.cpp
find "$engine/include" "$engine/src" -name '*.h' | sort | sed 's/.*/#include "&"/' >"$headers"
measure headers "$cxx" "${flag_words[@]}" "${includes[@]}" -c "$headers" -o "$work/headers.o"

unity=$work/unity.cpp
printf '#include "%s"\n' "${sources[@]}" >"$unity"
measure unity "$cxx" "${flag_words[@]}" "${includes[@]}" -c "$unity" -o "$work/unity.o" ||
  echo "unity: the engine does not build as one translation unit (see the errors above)"
