// `velm` renamed to `v`: `#[velm(crate = v)]` makes the impl name
// `v::Velmable`. The helper attribute keeps its name `velm`: the derive
// declares it, whatever the crate is called.
use v::Velmable;

#[derive(Velmable)]
#[velm(crate = v)]
struct Parsed<'a> {
    title: &'a str,
    words: Vec<&'a str>,
}

#[derive(Velmable)]
#[velm(crate = "v")]
#[velm(prove_covariance_manually)]
struct Tagged<'a, T: 'static> {
    label: Option<&'a str>,
    tag: T,
}

#[derive(Velmable, Debug, PartialEq)]
#[velm(crate = ::v)]
struct Plain(u32);

fn main() {
    let p: Parsed<'static> = Parsed { title: "t", words: vec!["a"] };
    assert_eq!((p.transform().title, p.transform().words.len()), ("t", 1));
    let t: Tagged<'static, u8> = Tagged { label: Some("x"), tag: 2 };
    assert_eq!((t.transform().label, t.transform().tag), (Some("x"), 2));
    assert_eq!(Plain(1).transform_owned(), Plain(1));
}
