#!/usr/bin/env bash
# Checks that the derive's build script finds and drives the C++ toolchain
# the way the ecosystem's variables say, with a small user crate that
# derives `Velmable` (tools/package-check/user) built against the repository.
#
#   toolchain-check.sh cross      ROOT WORK   `--target aarch64-unknown-linux-gnu`
#       with the aarch64 tools as CXX and AR and the host's as HOST_CXX, and
#       again with them as CXX_aarch64_unknown_linux_gnu and
#       AR_aarch64_unknown_linux_gnu alone: the proc-macro is built for the
#       host and the program for aarch64 (run under qemu-aarch64 when it is
#       installed). The aarch64 compiler is aarch64-linux-gnu-g++, or else
#       clang++ --target=aarch64-linux-gnu with Debian's arm64 cross sysroot.
#   toolchain-check.sh libcxx     ROOT WORK   CXX=clang++ CXXFLAGS=-stdlib=libc++:
#       the proc-macro links libc++, loads in rustc, and the program runs
#   toolchain-check.sh space      ROOT WORK   CXX and AR are paths with a space
#   toolchain-check.sh wrong-arch ROOT WORK   a compiler for another machine as
#       CXX, and a CXXSTDLIB that contradicts the compiler's headers: one
#       message of the build script that names the variable to set, never
#       rustc's E0463
#   toolchain-check.sh windows-gnu ROOT WORK  the build script for a DLL of
#       x86_64-pc-windows-gnu (mingw-w64): the C++ runtime is linked in, so
#       the DLL needs no DLL of the compiler's
#   toolchain-check.sh wrapper    ROOT WORK   a compiler cache leading CXX
#       (`ccache c++ -DFLAG`) and as RUSTC_WRAPPER (sccache), and shell-quoted
#       CXXFLAGS with CC_SHELL_ESCAPED_FLAGS: the cache runs the compiler with
#       each flag as one argument
#   toolchain-check.sh jobserver  ROOT WORK   the build script under a jobserver
#       of the check's own (pipe and fifo forms): two units only with a free
#       token, and the token given back
#
# WORK is a scratch directory (emptied first) that holds the Cargo target
# directory. A check whose tools are missing (the aarch64 cross tools or the
# Rust target, clang with libc++) says so and exits 77, which the test command
# reports as skipped. Cargo runs offline when its caches allow.
set -euo pipefail

mode=$1 root=$(cd "$2" && pwd) work=$3
cargo=${CARGO:-cargo}
skip=77
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
export CARGO_TARGET_DIR=$work/target
# The user's environment must not choose the tools for a case.
unset CXX AR CXXFLAGS CPPFLAGS CXXSTDLIB HOST_CXX HOST_AR HOST_CXXFLAGS
host=$(rustc -vV | sed -n 's/^host: //p')

skipped() {
  echo "toolchain-check: $mode: SKIPPED: $1"
  exit $skip
}

# shellcheck source=cargo-offline.sh
source "$(dirname "${BASH_SOURCE[0]}")/cargo-offline.sh"

# The user crate of the package check, against the repository's crates.
user=$work/user
mkdir -p "$user"
cp -r "$root/tools/package-check/user/src" "$user/"
cat >"$user/Cargo.toml" <<TOML
[package]
name = "velm-check-toolchain"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
velm = { path = "$root/crates/velm" }

[workspace]
TOML

# The proc-macro library the last build made (for the host, also with
# `--target`).
proc_macro() {
  ls -t "$CARGO_TARGET_DIR"/debug/deps/libvelm_derive-*.so | head -n1
}

# elf_machine FILE: the ELF e_machine of FILE, as a number.
elf_machine() {
  od -An -t u2 -j 18 -N 2 "$1" | tr -d ' '
}

# needs_tools TOOL...: skips the case unless every tool is on PATH.
needs_tools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null || skipped "$t is not installed"
  done
}

# aarch64_tools: sets cross_cxx, cross_cc (the linker) and cross_ar to tools
# that build for aarch64 Linux: the GNU cross compiler when it is installed,
# else clang with the arm64 cross sysroot (Debian's gcc-multilib, which the
# 32-bit build of the C++ tests needs, conflicts with the GNU cross
# compilers). Skips the case when neither builds a C++ program.
aarch64_tools() {
  cross_ar=aarch64-linux-gnu-ar
  command -v "$cross_ar" >/dev/null || skipped "$cross_ar is not installed (binutils-aarch64-linux-gnu)"
  if command -v aarch64-linux-gnu-g++ >/dev/null && command -v aarch64-linux-gnu-gcc >/dev/null; then
    cross_cxx=aarch64-linux-gnu-g++ cross_cc=aarch64-linux-gnu-gcc
  elif command -v clang++ >/dev/null; then
    mkdir -p "$work/bin"
    printf '#!/bin/sh\nexec clang++ --target=aarch64-linux-gnu "$@"\n' >"$work/bin/aarch64-clang++"
    printf '#!/bin/sh\nexec clang --target=aarch64-linux-gnu "$@"\n' >"$work/bin/aarch64-clang"
    chmod +x "$work/bin/aarch64-clang++" "$work/bin/aarch64-clang"
    cross_cxx=$work/bin/aarch64-clang++ cross_cc=$work/bin/aarch64-clang
  else
    skipped "neither aarch64-linux-gnu-g++ nor clang++ is installed"
  fi
  printf '#include <string_view>\nint main() {}\n' >"$work/probe.cpp"
  "$cross_cxx" -std=c++20 "$work/probe.cpp" -o "$work/probe" 2>"$work/probe.log" ||
    { cat "$work/probe.log"; skipped "$cross_cxx cannot build an aarch64 C++ program (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross)"; }
}

case $mode in
cross)
  triple=aarch64-unknown-linux-gnu
  needs_tools c++
  aarch64_tools
  [[ -d $(rustc --print sysroot)/lib/rustlib/$triple/lib ]] ||
    skipped "the Rust target $triple is not installed (rustup target add $triple)"
  export CARGO_TARGET_AARCH64_UNKNOWN_LINUX_GNU_LINKER=$cross_cc
  run=build ran=""
  if command -v qemu-aarch64 >/dev/null; then
    export CARGO_TARGET_AARCH64_UNKNOWN_LINUX_GNU_RUNNER="qemu-aarch64 -L /usr/aarch64-linux-gnu"
    run=run ran=", and it ran under qemu-aarch64"
  else
    echo "toolchain-check: qemu-aarch64 is not installed (qemu-user): the aarch64 program is built, not run"
  fi
  # check_cross WHAT VAR=VALUE...: builds (and runs) the user crate for
  # aarch64 with the given environment.
  check_cross() {
    local what=$1
    shift
    echo "toolchain-check: --target $triple with $what"
    (cd "$user" && export "$@" && cargo_maybe_offline "$run" --quiet --target "$triple")
    local bin=$CARGO_TARGET_DIR/$triple/debug/velm-check-toolchain lib
    lib=$(proc_macro)
    [[ $(elf_machine "$bin") == 183 ]] || { echo "toolchain-check: $bin is not an aarch64 program" >&2; return 1; }
    [[ -n $lib && $(elf_machine "$lib") == 62 ]] ||
      { echo "toolchain-check: the proc-macro ($lib) is not built for the host" >&2; return 1; }
    echo "toolchain-check:   the program is for aarch64$ran; the proc-macro for $host"
  }
  check_cross "CXX=$cross_cxx AR=$cross_ar HOST_CXX=c++" \
    CXX="$cross_cxx" AR="$cross_ar" HOST_CXX=c++
  check_cross "CXX_aarch64_unknown_linux_gnu=$cross_cxx AR_aarch64_unknown_linux_gnu=$cross_ar" \
    CXX_aarch64_unknown_linux_gnu="$cross_cxx" AR_aarch64_unknown_linux_gnu="$cross_ar"
  ;;
libcxx)
  needs_tools clang++
  echo '#include <string_view>' | clang++ -std=c++20 -stdlib=libc++ -fsyntax-only -x c++ - 2>/dev/null ||
    skipped "clang++ has no libc++ headers (libc++-dev, libc++abi-dev)"
  echo "toolchain-check: CXX=clang++ CXXFLAGS=-stdlib=libc++"
  (cd "$user" && CXX=clang++ CXXFLAGS=-stdlib=libc++ cargo_maybe_offline run --quiet)
  lib=$(proc_macro)
  needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  echo "toolchain-check:   the proc-macro needs: $needed"
  [[ $needed == *libc++.so* && $needed != *libstdc++* ]] ||
    { echo "toolchain-check: the proc-macro does not link libc++ alone" >&2; exit 1; }
  ;;
space)
  needs_tools c++ ar
  tools="$work/my tools"
  mkdir -p "$tools"
  # Each tool notes that it ran, so that a build script that ignored the
  # variables (and found c++ and ar by itself) fails the case.
  for tool in c++ ar; do
    printf '#!/bin/sh\n: >"$0.ran"\nexec %s "$@"\n' "$(command -v "$tool")" >"$tools/$tool"
    chmod +x "$tools/$tool"
  done
  echo "toolchain-check: CXX=\"$tools/c++\" AR=\"$tools/ar\""
  (cd "$user" && CXX="$tools/c++" AR="$tools/ar" cargo_maybe_offline run --quiet)
  for tool in c++ ar; do
    [[ -e "$tools/$tool.ran" ]] || { echo "toolchain-check: $tools/$tool was not run" >&2; exit 1; }
  done
  ;;
wrong-arch)
  # expect_message WHAT EXPECTED VAR=VALUE...: builds the user crate with
  # the given environment, expecting failure with the build script's one
  # message, which has EXPECTED in it.
  expect_message() {
    local what=$1 expected=$2 log=$work/wrong-arch.log
    shift 2
    echo "toolchain-check: $what"
    if (cd "$user" && env "$@" "$cargo" build --offline) >"$log" 2>&1; then
      echo "toolchain-check: the build succeeded with $what" >&2
      return 1
    fi
    local ok=1
    [[ $(grep -c '^ *error: velm_derive: ' "$log") == 1 ]] || ok=0
    grep -q -F "$expected" "$log" || ok=0
    [[ $expected == *CXXSTDLIB* ]] || grep -q 'set HOST_CXX' "$log" || ok=0
    ! grep -q -e 'E0463' -e "can't find crate" -e 'panicked' "$log" || ok=0
    if ((!ok)); then
      echo "toolchain-check: unexpected output with $what (wanted \"$expected\"):" >&2
      cat "$log" >&2
      return 1
    fi
    sed -n 's/^ *error: velm_derive: /  /p' "$log"
  }
  # Resolve and fetch once, so that the builds below run offline.
  (cd "$user" && cargo_maybe_offline fetch --quiet)
  checked=0
  if (aarch64_tools) >/dev/null; then
    aarch64_tools
    # A GNU cross compiler is taken as it is; clang, which cc gives the
    # host's --target, is held to aarch64 by a wrapper that has the last word.
    wrong=$cross_cxx
    if [[ $cross_cxx != aarch64-linux-gnu-g++ ]]; then
      printf '#!/bin/sh\nexec clang++ "$@" --target=aarch64-linux-gnu\n' >"$work/bin/aarch64-only-clang++"
      chmod +x "$work/bin/aarch64-only-clang++"
      wrong=$work/bin/aarch64-only-clang++
    fi
    expect_message "CXX=$wrong (the host's compiler unset)" \
      'builds for aarch64' CXX="$wrong"
    expect_message "CXX=$wrong with CRATE_CC_NO_DEFAULTS (no host flags: it writes an aarch64 object)" \
      'builds for aarch64 (ELF 64-bit)' CXX="$wrong" CRATE_CC_NO_DEFAULTS=1
    if [[ $wrong != aarch64-linux-gnu-g++ ]]; then
      # As aarch64-linux-gnu-g++ does, refuse the host's -m64, so that the
      # compile fails before there is an object to read.
      cat >"$work/bin/aarch64-strict-clang++" <<'SH'
#!/bin/sh
for a; do [ "$a" = -m64 ] && { echo "error: unrecognized command-line option '-m64'" >&2; exit 1; }; done
exec clang++ "$@" --target=aarch64-linux-gnu
SH
      chmod +x "$work/bin/aarch64-strict-clang++"
      expect_message "CXX=aarch64-strict-clang++ (refuses -m64, as the GNU cross compiler does)" \
        'builds for aarch64, but' CXX="$work/bin/aarch64-strict-clang++"
    fi
    checked=1
  fi
  if command -v clang++ >/dev/null &&
     echo '#include <string_view>' | clang++ -std=c++20 -stdlib=libc++ -fsyntax-only -x c++ - 2>/dev/null; then
    expect_message "CXXSTDLIB=stdc++ for an engine compiled against libc++" \
      'CXXSTDLIB is `stdc++`, but the C++ compiler' CXX=clang++ CXXFLAGS=-stdlib=libc++ CXXSTDLIB=stdc++
    checked=1
  fi
  ((checked)) || skipped "no compiler for aarch64 and no clang++ with libc++ is installed"
  ;;
windows-gnu)
  # The build script as that of a DLL for x86_64-pc-windows-gnu, built with
  # mingw-w64: the engine and the C++ runtime are linked into the DLL, which
  # then needs none of the compiler's DLLs (libstdc++-6, libgcc_s_seh-1,
  # libwinpthread-1) to load. (A proc-macro is built for the host, so this
  # is how the link directives of a windows-gnu host are checked here; wine
  # cannot load a DLL of Rust's current std.)
  triple=x86_64-pc-windows-gnu
  needs_tools x86_64-w64-mingw32-g++ x86_64-w64-mingw32-ar x86_64-w64-mingw32-objdump
  [[ -d $(rustc --print sysroot)/lib/rustlib/$triple/lib ]] ||
    skipped "the Rust target $triple is not installed (rustup target add $triple)"
  dll=$work/dll
  mkdir -p "$dll/src"
  cp "$root/crates/velm_derive/build.rs" "$dll/build.rs"
  ln -s "$root/crates/velm_derive/engine" "$dll/engine"
  msvc_req=$(sed -n 's/^find-msvc-tools = \(.*\)$/\1/p' "$root/crates/velm_derive/Cargo.toml")
  cat >"$dll/Cargo.toml" <<TOML
[package]
name = "velm-check-dll"
version = "0.0.0"
edition = "2021"
publish = false
build = "build.rs"

[lib]
crate-type = ["cdylib"]

[target.'cfg(target_env = "msvc")'.build-dependencies]
find-msvc-tools = $msvc_req

[workspace]
TOML
  cat >"$dll/src/lib.rs" <<'RS'
//! Calls the engine, so that the DLL links it and the C++ runtime.
#[repr(C)]
pub struct VelmBytes {
    ptr: *mut u8,
    len: usize,
}
extern "C" {
    fn velm_derive_velmable(input: *const u8, len: usize, flags: u32, output: *mut VelmBytes) -> i32;
    fn velm_bytes_free(bytes: VelmBytes);
}
#[no_mangle]
pub extern "C" fn velm_check() -> i32 {
    let mut output = VelmBytes { ptr: std::ptr::null_mut(), len: 0 };
    // SAFETY: an empty input and an output to fill, as the header allows.
    let status = unsafe { velm_derive_velmable(std::ptr::null(), 0, 0, &mut output) };
    // SAFETY: `output` was filled by the call above (or left empty), and is
    // freed once, as the header asks.
    unsafe { velm_bytes_free(output) };
    status
}
RS
  echo "toolchain-check: a DLL for $triple that links the engine"
  (cd "$dll" && CXX_x86_64_pc_windows_gnu=x86_64-w64-mingw32-g++ AR_x86_64_pc_windows_gnu=x86_64-w64-mingw32-ar \
    cargo_maybe_offline build --quiet --target "$triple")
  imports=$(x86_64-w64-mingw32-objdump -p "$CARGO_TARGET_DIR/$triple/debug/velm_check_dll.dll" |
    sed -n 's/.*DLL Name: //p' | tr '\n' ' ')
  echo "toolchain-check:   the DLL imports: $imports"
  if grep -q -i -E 'libstdc\+\+|libgcc_s|libwinpthread' <<<"$imports"; then
    echo "toolchain-check: the DLL needs the compiler's runtime DLLs" >&2
    exit 1
  fi
  ;;
wrapper)
  needs_tools c++
  # Caches of our own, named as the real ones, that log each argument of a
  # compile on a line of its own and run the command.
  mkdir -p "$work/bin"
  for cache in ccache sccache; do
    cat >"$work/bin/$cache" <<SH
#!/bin/sh
case " \$* " in *" -c "*) printf '%s\\n' "\$@" >"$work/$cache-\$\$.log" ;; esac
exec "\$@"
SH
    chmod +x "$work/bin/$cache"
  done
  # compiled_with CACHE ARG...: a compile ran through CACHE had every ARG
  # as an argument of its own, and the compiler was `c++`.
  compiled_with() {
    local cache=$1 log arg
    shift
    log=$(ls "$work/$cache"-*.log 2>/dev/null | head -n1)
    [[ -n $log && $(head -n1 "$log") == c++ ]] ||
      { echo "toolchain-check: $cache did not run the compiler c++" >&2; return 1; }
    for arg in "$@"; do
      grep -q -x -F -e "$arg" "$log" ||
        { echo "toolchain-check: $cache's compile lacks the argument '$arg':" >&2; cat "$log" >&2; return 1; }
    done
    echo "toolchain-check:   $cache ran: $(tr '\n' ' ' <"$log" | cut -c1-160)..."
  }
  echo "toolchain-check: CXX=\"ccache c++ -DVELM_CHECK_CXX\" CXXFLAGS=\"'-DVELM_CHECK_QUOTED=a b'\" CC_SHELL_ESCAPED_FLAGS=1"
  (cd "$user" && PATH="$work/bin:$PATH" CXX="ccache c++ -DVELM_CHECK_CXX" \
    CXXFLAGS="'-DVELM_CHECK_QUOTED=a b'" CC_SHELL_ESCAPED_FLAGS=1 cargo_maybe_offline run --quiet)
  compiled_with ccache -DVELM_CHECK_CXX "-DVELM_CHECK_QUOTED=a b"
  rm -f "$work"/ccache-*.log
  echo "toolchain-check: RUSTC_WRAPPER=sccache CXX=c++"
  (cd "$user" && RUSTC_WRAPPER="$work/bin/sccache" CXX=c++ cargo_maybe_offline run --quiet)
  compiled_with sccache -std=c++20
  ;;
jobserver)
  # The build script alone, run as Cargo runs it but with a jobserver of
  # our own: a second unit only on a free token, which must come back.
  echo "toolchain-check: building the build script"
  (cd "$root" && cargo_maybe_offline build --quiet -p velm_derive)
  script=$(ls "$CARGO_TARGET_DIR"/debug/build/velm_derive-*/build-script-build | head -n1)
  mkfifo "$work/jobserver"
  exec {js}<>"$work/jobserver"
  # run_script TOKENS AUTH: runs the script with TOKENS free tokens and the
  # jobserver given as AUTH; checks the units it compiled and the tokens
  # left afterwards.
  run_script() {
    local tokens=$1 auth=$2 out=$work/out-$1-${2%%:*} units back=0 t
    mkdir -p "$out"
    for ((t = 0; t < tokens; t++)); do printf + >&"$js"; done
    env OUT_DIR="$out" CARGO_MANIFEST_DIR="$root/crates/velm_derive" TARGET="$host" HOST="$host" \
      OPT_LEVEL=0 DEBUG=false NUM_JOBS=4 CARGO_MAKEFLAGS="-j --jobserver-auth=$auth" \
      CARGO_CFG_TARGET_ARCH="$(rustc --print cfg | sed -n 's/^target_arch="\(.*\)"/\1/p')" \
      CARGO_CFG_TARGET_OS=linux CARGO_CFG_TARGET_ENV=gnu CARGO_CFG_TARGET_VENDOR=unknown \
      CARGO_CFG_TARGET_POINTER_WIDTH=64 CARGO_CFG_TARGET_ENDIAN=little \
      "$script" >"$out/stdout" 2>"$out/stderr" || { cat "$out/stderr" >&2; return 1; }
    units=$(ls "$out" | grep -c '^velm_engine_unit[0-9]*\.o$')
    while read -r -t 0.2 -N 1 -u "$js" _; do back=$((back + 1)); done
    echo "toolchain-check:   $tokens free token(s), jobserver $auth: $units unit(s), $back token(s) back"
    [[ $units == $((tokens > 0 ? 2 : 1)) && $back == "$tokens" ]] ||
      { echo "toolchain-check: wanted $((tokens > 0 ? 2 : 1)) unit(s) and $tokens token(s) back" >&2; return 1; }
  }
  run_script 0 "$js,$js"
  run_script 1 "$js,$js"
  run_script 0 "fifo:$work/jobserver"
  run_script 1 "fifo:$work/jobserver"
  ;;
*)
  echo "usage: toolchain-check.sh cross|libcxx|space|wrong-arch|windows-gnu|wrapper|jobserver ROOT WORK" >&2
  exit 2
  ;;
esac
echo "toolchain-check: $mode: passed"
