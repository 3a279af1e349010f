// `#[velm(crate = ...)]` where `velm` names something else: a local module
// shadows the crate, so the impl must name the crate some other way.
mod velm {
    pub struct NotTheCrate;
}

mod reexport {
    pub use ::velm as runtime;
}

use ::velm::Velmable;

#[derive(Velmable)]
#[velm(crate = ::velm)]
struct Path<'a> {
    text: &'a str,
    count: u32,
}

#[derive(Velmable)]
#[velm(crate = "crate::reexport::runtime")]
#[velm(prove_covariance_manually)]
enum Manual<'a, T: 'static> {
    Text(Option<&'a str>),
    Tag(T),
}

#[derive(Velmable, Debug, PartialEq)]
#[velm(crate = reexport::runtime)]
struct Plain(u8);

// A path handed over by a macro arrives as one invisible group.
macro_rules! with_crate {
    ($krate:path) => {
        #[derive(Velmable)]
        #[velm(crate = $krate)]
        struct FromMacro<'a>(&'a str);
    };
}
with_crate!(::velm);

fn main() {
    let _ = velm::NotTheCrate;
    let p: Path<'static> = Path { text: "p", count: 1 };
    assert_eq!((p.transform().text, p.transform().count), ("p", 1));
    let m: Manual<'static, u8> = Manual::Text(Some("m"));
    assert!(matches!(m.transform(), Manual::Text(Some("m"))));
    assert_eq!(Plain(3).transform_owned(), Plain(3));
    let f: FromMacro<'static> = FromMacro("f");
    assert_eq!(f.transform().0, "f");
}
