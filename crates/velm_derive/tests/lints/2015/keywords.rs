//! Field names that later editions made keywords, in every form: the checks
//! write them raw, since tokens at the call site's span are read in a later
//! edition than this crate's.
extern crate velm;
use velm::Velmable;

#[derive(Velmable)]
struct Checked<'a> {
    async: &'a str,
    dyn: u8,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Manual<'a> {
    await: &'a str,
    try: u8,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Variants<'a> {
    Named { async: &'a str, dyn: u8 },
}

#[test]
fn keyword_fields() {
    let c = Checked { async: "c", dyn: 1 };
    let m = Manual { await: "m", try: 2 };
    let Variants::Named { async, dyn } = Variants::Named { async: "v", dyn: 3 }.transform_owned();
    assert_eq!((c.transform().async, c.dyn, m.transform().await, m.try), ("c", 1, "m", 2));
    assert_eq!((async, dyn), ("v", 3));
}
