//! Escapes from a `Velm` that the compiler must reject: each case in
//! `ui/fail/` fails to compile with the diagnostics in its `.stderr`. Those
//! are the current stable rustc's: `VELM_UI_PASS_ONLY` (set by the check on
//! the oldest supported Rust) skips them. They are recorded with the default
//! features: rustc lists the owners that implement a trait, and the
//! `bytes` and `memmap2` features add owners to those lists.

#[test]
#[cfg_attr(miri, ignore = "runs rustc")]
fn compile_fail() {
    if std::env::var_os("VELM_UI_PASS_ONLY").is_some() {
        return;
    }
    if cfg!(any(feature = "bytes", feature = "memmap2")) {
        eprintln!("compile_fail: skipped: the expected output is recorded without the bytes and memmap2 features");
        return;
    }
    trybuild::TestCases::new().compile_fail("tests/ui/fail/*.rs");
}
