//! The derive through real rustc: `pass/` cases compile and run their `main`,
//! `fail/` cases fail to compile with the diagnostics in their `.stderr`.
//!
//! The diagnostics are those of the current stable rustc. With
//! `VELM_UI_PASS_ONLY` set (the check on the oldest supported Rust), only
//! the `pass/` cases run: `pass_stable/` holds those that the oldest
//! supported rustc refuses for reasons of its own, each saying which.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.pass("tests/ui/pass/*.rs");
    if std::env::var_os("VELM_UI_PASS_ONLY").is_none() {
        t.pass("tests/ui/pass_stable/*.rs");
        t.compile_fail("tests/ui/fail/*.rs");
    }
}
