#!/usr/bin/env bash
# The engine's C++ tests (and the CLI's) in a build of their own, with
# another compiler, C++ runtime, target or instrumentation than the main
# build:
#
#   cpp-matrix-check.sh VARIANT ROOT WORK
#
#   libcxx  clang with libc++
#   mingw   Windows x86_64 through mingw-w64, run under wine
#   m32     32-bit x86 (-m32)
#   asan    AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset)
#   fuzz    each libFuzzer target: its seeds, then a bounded run from them
#           (VELM_FUZZ_SECONDS each, default 20), side by side
#
# WORK is the build directory, kept between runs. GoogleTest is built from
# /usr/src/googletest (Debian's googletest) where the installed library does
# not fit the build. Exits 77 (reported as skipped) when a tool is missing,
# saying which Debian package brings it.
set -euo pipefail

variant=${1:?usage: cpp-matrix-check.sh libcxx|mingw|m32|asan|fuzz ROOT WORK}
root=$(cd "${2:?missing ROOT}" && pwd)
work=${3:?missing WORK}
mkdir -p "$work"
work=$(cd "$work" && pwd)
gtest_source=/usr/src/googletest
# A quarter of the cores each: the five builds run beside each other and
# beside the Cargo checks.
cores=$(nproc 2>/dev/null || echo 2)
jobs=${VELM_MATRIX_JOBS:-$(((cores + 3) / 4))}

skip() {
  echo "cpp-matrix-check: $variant: SKIPPED: $*"
  exit 77
}
need() {
  command -v "$1" >/dev/null || skip "no \`$1\` (Debian package $2)"
}
need_gtest_source() {
  [[ -f $gtest_source/CMakeLists.txt ]] || skip "no GoogleTest sources in $gtest_source (Debian package googletest)"
}
# probe WHAT COMPILER FLAGS... [-- RUNNER...]: compiles, links and runs a
# program with a thread and the C++ library, or skips saying WHAT is missing.
probe() {
  local what=$1 cxx=$2 flags=() runner=()
  shift 2
  while (($#)) && [[ $1 != -- ]]; do flags+=("$1"); shift; done
  (($#)) && shift && runner=("$@")
  printf '%s\n' '#include <string>' '#include <thread>' \
    'int main() { std::string s; std::thread t([&] { s = "ok"; }); t.join(); return s == "ok" ? 0 : 1; }' \
    >"$work/probe.cpp"
  if ! "$cxx" -std=c++20 "${flags[@]}" "$work/probe.cpp" -o "$work/probe.exe" >"$work/probe.log" 2>&1 ||
    ! "${runner[@]}" "$work/probe.exe" >>"$work/probe.log" 2>&1; then
    sed -n 1,6p "$work/probe.log"
    skip "$what"
  fi
}

common=(-G Ninja -DVELM_RUST_TESTS=OFF -DVELM_CORPUS=OFF -DVELM_CPP_MATRIX=OFF)
configure=() ctest_args=(--output-on-failure -j "$jobs")
case $variant in
  libcxx)
    need clang++ clang
    need_gtest_source
    probe "clang++ cannot build with libc++ (Debian packages libc++-dev libc++abi-dev)" clang++ -stdlib=libc++
    configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
      -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++
      -DVELM_GTEST_SOURCE=$gtest_source -DVELM_GTEST_DISCOVER=OFF)
    ;;
  mingw)
    need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    need wine "wine and wine64"
    need_gtest_source
    # A wine prefix of its own, without the prompts for Mono and Gecko; its
    # wineserver is stopped on the way out.
    export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    probe "mingw-w64 cannot build, or wine cannot run, a Windows program" \
      x86_64-w64-mingw32-g++-posix -static -- wine
    configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/mingw-w64-x86_64.cmake
      -DVELM_GTEST_SOURCE=$gtest_source -DVELM_GTEST_DISCOVER=OFF)
    ;;
  m32)
    need g++ g++
    need_gtest_source
    probe "g++ cannot build 32-bit programs (Debian package g++-multilib)" g++ -m32
    configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32
      -DVELM_GTEST_SOURCE=$gtest_source -DVELM_GTEST_DISCOVER=OFF)
    ;;
  asan)
    probe "the compiler cannot build with AddressSanitizer" "${CXX:-c++}" -fsanitize=address,undefined
    configure=(--preset asan)
    ;;
  fuzz)
    need clang++ clang
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
      'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' >"$work/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe.exe" >"$work/probe.log" 2>&1 ||
      { sed -n 1,6p "$work/probe.log"; skip "clang++ cannot link libFuzzer with the sanitizers (Debian package libclang-rt-dev)"; }
    configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVELM_FUZZ=ON -DVELM_TESTS=OFF)
    ctest_args+=(-L fuzz)
    ;;
  *)
    echo "usage: cpp-matrix-check.sh libcxx|mingw|m32|asan|fuzz ROOT WORK" >&2
    exit 2
    ;;
esac

echo "cpp-matrix-check: $variant: configuring $work"
(cd "$root" && cmake -S "$root" -B "$work" "${common[@]}" "${configure[@]}") >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
echo "cpp-matrix-check: $variant: building with $jobs jobs"
cmake --build "$work" --parallel "$jobs" >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log"; exit 1; }
# Warnings fail the check as they would in the main build's review.
if grep -q 'warning:' "$work/build.log"; then
  grep -B2 -A6 'warning:' "$work/build.log" | head -n 80
  echo "cpp-matrix-check: $variant: the build has warnings" >&2
  exit 1
fi
echo "cpp-matrix-check: $variant: testing"
ctest --test-dir "$work" "${ctest_args[@]}"

if [[ $variant == fuzz ]]; then
  seconds=${VELM_FUZZ_SECONDS:-20}
  seeds=$root/crates/velm_derive/engine/fuzz/seeds
  dict=$root/crates/velm_derive/engine/fuzz/rust.dict
  declare -A from=([parse_file]=$seeds/file [parse_fragment]=$seeds/fragment [derive]=$seeds/derive
    [wire]=$work/engine/fuzz/seeds/wire)
  pids=()
  for target in parse_file parse_fragment derive wire; do
    corpus=$work/corpus/$target
    rm -rf "$corpus" && mkdir -p "$corpus" "$work/crashes"
    cp "${from[$target]}"/* "$corpus"/
    extra=()
    [[ $target == wire ]] || extra=(-dict="$dict")
    echo "cpp-matrix-check: fuzz_$target for ${seconds} s from $(ls "$corpus" | wc -l) seeds"
    "$work/bin/fuzz_$target" "${extra[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -error_exitcode=1 -print_final_stats=1 -artifact_prefix="$work/crashes/$target-" "$corpus" >"$work/fuzz_$target.log" 2>&1 &
    pids+=("$target:$!")
  done
  failed=0
  for entry in "${pids[@]}"; do
    target=${entry%%:*}
    if wait "${entry#*:}"; then
      echo "cpp-matrix-check: fuzz_$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
        "$work/fuzz_$target.log" | grep -o '[0-9]*$') inputs, no failure"
    else
      failed=1
      echo "cpp-matrix-check: fuzz_$target FAILED; the input is in $work/crashes/:" >&2
      grep -v '^#' "$work/fuzz_$target.log" | tail -n 40 >&2
    fi
  done
  ((failed == 0)) || exit 1
fi
echo "cpp-matrix-check: $variant: passed"
