//! The derive through real rustc: `pass/` cases compile and run their `main`,
//! `fail/` cases fail to compile with the diagnostics in their `.stderr`.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.pass("tests/ui/pass/*.rs");
    t.compile_fail("tests/ui/fail/*.rs");
}
