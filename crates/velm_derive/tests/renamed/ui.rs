//! The derive through real rustc in a crate that renamed `velm` to `v`:
//! `pass/` cases compile and run, `fail/` cases fail with the diagnostics in
//! their `.stderr` (those of the current stable rustc; `VELM_UI_PASS_ONLY`
//! runs the `pass/` cases alone).

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.pass("pass/*.rs");
    if std::env::var_os("VELM_UI_PASS_ONLY").is_none() {
        t.compile_fail("fail/*.rs");
    }
}
