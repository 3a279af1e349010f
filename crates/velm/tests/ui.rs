//! Escapes from a `Velm` that the compiler must reject: each case in
//! `ui/fail/` fails to compile with the diagnostics in its `.stderr`.

#[test]
#[cfg_attr(miri, ignore = "runs rustc")]
fn compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/fail/*.rs");
}
