//! The derive in a crate that rebinds the names its output could depend on
//! (`::core`, `::std`, prelude names, names like the output's own helpers),
//! built in the edition of the package that runs it: `pass/` cases compile
//! and run, `fail/` cases fail with the diagnostics in their `.stderr`, the
//! same in every edition.

#[test]
fn rebound() {
    let t = trybuild::TestCases::new();
    t.pass("../../ui/rebound/pass/*.rs");
    if std::env::var_os("VELM_UI_PASS_ONLY").is_none() {
        t.compile_fail("../../ui/rebound/fail/*.rs");
    }
}
