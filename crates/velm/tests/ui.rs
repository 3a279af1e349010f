//! Escapes from a `Velm` that the compiler must reject: each case in
//! `ui/fail/` fails to compile with the diagnostics in its `.stderr`. Those
//! are the current stable rustc's: `VELM_UI_PASS_ONLY` (set by the check on
//! the oldest supported Rust) skips them.

#[test]
#[cfg_attr(miri, ignore = "runs rustc")]
fn compile_fail() {
    if std::env::var_os("VELM_UI_PASS_ONLY").is_none() {
        trybuild::TestCases::new().compile_fail("tests/ui/fail/*.rs");
    }
}
