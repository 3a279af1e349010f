#!/usr/bin/env bash
# The command line of velm-expand: options, usage errors, standard input and
# editions, one case a line. Prints each failure, then `N passed, M failed`
# (and how many were skipped). Exits 1 on a failure, 77 (skipped for CTest)
# when a case could not run and none failed.
#
#   tests/cli_test.sh [--runner COMMAND] VELM_EXPAND VERSION
#
# With --runner (such as `wine` for a Windows build), velm-expand runs
# through COMMAND, split at spaces.
set -uo pipefail

runner=()
if [[ ${1-} == --runner ]]; then
  read -r -a runner <<<"${2:?usage: cli_test.sh [--runner COMMAND] VELM_EXPAND VERSION}"
  shift 2
fi
expand=$(realpath "${1:?usage: cli_test.sh [--runner COMMAND] VELM_EXPAND VERSION}")
version=${2:?usage: cli_test.sh [--runner COMMAND] VELM_EXPAND VERSION}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

printf '#[derive(Velmable)]\nstruct View<'"'"'a> { name: &'"'"'a str }\n' >derive.rs
printf 'fn main() {}\n' >-dash.rs
# Valid in 2015 only: `dyn` and `async` as names, `a#b` as three tokens.
printf 'macro_rules! m { ($($t:tt)*) => {} }\nm!(a#b);\nfn f() { let dyn = 1; let async = dyn; }\n' >e2015.rs
# `gen` is a keyword from 2024 on.
printf 'fn gen() {}\n' >gen.rs
printf '#[derive(Velmable)]\nstruct S<'"'"'a> { dyn: &'"'"'a u8 }\nfn f(x: S) { let _ = x.dyn; }\n' >derive2015.rs

passed=0 failed=0 skipped=0

# check NAME STATUS STDOUT STDERR [STDIN] -- ARGS...: runs velm-expand with
# ARGS (standard input from the file STDIN, else empty) and compares the exit
# status; STDOUT and STDERR are extended regular expressions that must match
# somewhere in each (`^$` for nothing at all).
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4 input=/dev/null
  shift 4
  if [[ $1 != -- ]]; then input=$1; shift; fi
  shift
  local status=0
  timeout 20 "${runner[@]}" "$expand" "$@" <"$input" >out.txt 2>err.txt || status=$?
  report "$name" "$want_status" "$status" "$want_out" "$want_err"
}

report() {
  local name=$1 want_status=$2 status=$3 want_out=$4 want_err=$5 why=()
  ((status == want_status)) || why+=("exit status $status, expected $want_status")
  grep -Eq -- "$want_out" out.txt || [[ $want_out == '^$' && ! -s out.txt ]] ||
    why+=("stdout does not match /$want_out/")
  grep -Eq -- "$want_err" err.txt || [[ $want_err == '^$' && ! -s err.txt ]] ||
    why+=("stderr does not match /$want_err/")
  if ((${#why[@]} == 0)); then
    ((passed++))
  else
    ((failed++))
    echo "FAILED: $name: ${why[*]}"
    echo "--- stdout:"; head -n 20 out.txt
    echo "--- stderr:"; head -n 20 err.txt
  fi
}

# Help and version print on stdout and succeed, wherever they stand.
check "--version"            0 "^velm-expand $version\$" '^$' -- --version
check "-V"                   0 "^velm-expand $version\$" '^$' -- -V
check "--help"               0 '^usage: velm-expand' '^$' -- --help
check "-h after a mode"      0 '^usage: velm-expand' '^$' -- --item -h

# Usage errors exit 2 with the reason and the usage on stderr, nothing on
# stdout; no unknown option is taken for a file name.
usage='usage: velm-expand'
check "unknown option"       2 '^$' "velm-expand: unknown option \`--frobnicate\`" -- --frobnicate
check "unknown option, file" 2 '^$' "unknown option \`--frobnicate\`" -- --frobnicate derive.rs
check "unknown short option" 2 '^$' "unknown option \`-x\`" -- -x derive.rs
check "unknown after mode"   2 '^$' "unknown option \`--verbose\`" -- --parse --verbose derive.rs
check "usage on stderr"      2 '^$' "$usage" -- --frobnicate
check "--edition no value"   2 '^$' '--edition needs a value' -- derive.rs --edition
check "--edition 2019"       2 '^$' "unknown edition \`2019\`" -- --edition 2019 derive.rs
check "--edition=2017"       2 '^$' "unknown edition \`2017\`" -- --edition=2017 derive.rs
check "--tokens without item" 2 '^$' '--tokens is an option of --item' -- --tokens derive.rs
check "--roundtrip no parse" 2 '^$' '--roundtrip is an option of --parse' -- --item --roundtrip derive.rs
check "two modes"            2 '^$' 'more than one mode given' -- --item --parse derive.rs
check "--item two files"     2 '^$' '--item takes at most one FILE' -- --item derive.rs derive.rs
check "two files"            2 '^$' 'takes at most one FILE' -- derive.rs derive.rs
check "--parse no file"      2 '^$' '--parse needs at least one FILE' -- --parse
check "--lex no file"        2 '^$' '--lex needs exactly one FILE' -- --lex

# `--` ends the options; `-` and no FILE read standard input.
check "-- then a dash file"  0 '^1 passed, 0 failed$' '^$' -- --parse -- -dash.rs
check "-- then an option"    1 '^--roundtrip: error: cannot open file' '^$' -- --parse -- --roundtrip
check "- is stdin"           0 '^1 passed, 0 failed$' '^$' derive.rs -- --parse -
check "no FILE is stdin"     0 'impl.*Velmable' '^$' derive.rs --
check "--item from stdin"    0 'impl.*Velmable' '^$' derive.rs -- --item -
check "missing file"         2 '^$' 'cannot read missing.rs' -- missing.rs

# Editions: 2021 by default; each one lexes and parses by its own rules.
check "2015 file, default"   1 "e2015.rs:2:4: error: prefix \`a\` is unknown" '^$' -- --parse e2015.rs
check "2015 file in 2015"    0 '^1 passed, 0 failed$' '^$' -- --parse --roundtrip --edition 2015 e2015.rs
check "2015 file in 2018"    1 'e2015.rs:3:14: error: expected pattern' '^$' -- --parse --edition=2018 e2015.rs
check "gen in 2021"          0 '^1 passed, 0 failed$' '^$' -- --edition 2021 --parse gen.rs
check "gen in 2024"          1 'gen.rs:1:4: error: expected identifier' '^$' -- --parse --edition 2024 gen.rs
check "--lex in 2018"        0 '2:5 Punct `#`' '^$' -- --lex --edition 2018 e2015.rs
check "expand in 2015"       0 'impl.*Velmable' '^$' -- --edition 2015 derive2015.rs
check "expand in 2021"       1 '^$' 'derive2015.rs:2:16: error: expected identifier' -- derive2015.rs

# At a terminal, no FILE prints the usage instead of waiting for input.
if command -v script >/dev/null && script -qec true /dev/null </dev/null >/dev/null 2>&1; then
  for mode in "" "--item"; do
    status=0
    timeout 20 script -qec "${runner[*]} '$expand' $mode" /dev/null </dev/null >out.txt 2>err.txt || status=$?
    : >err.txt
    want=$usage
    if ((${#runner[@]})); then
      # wine draws its console on the terminal: cursor moves stand for the
      # spaces, so only the words remain to compare.
      sed -i -E 's/\x1b\[[0-9;?]*[A-Za-z]//g' out.txt
      want='usage:'
    fi
    report "terminal ${mode:-(no mode)}" 2 "$status" "$want" '^$'
  done
else
  echo "skipped: the terminal cases need \`script\` (util-linux) and a pseudo-terminal"
  skipped=$((skipped + 2))
fi

if ((skipped)); then
  echo "$passed passed, $failed failed, $skipped skipped"
else
  echo "$passed passed, $failed failed"
fi
((failed == 0)) || exit 1
((skipped == 0)) || exit 77
exit 0
