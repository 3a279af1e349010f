//! A crate built from the packaged `velm` and `velm_derive` alone: the
//! derive's three forms, run.

use std::borrow::Cow;
use velm::Velmable;

#[derive(Velmable, Debug, PartialEq)]
struct Config {
    name: String,
}

#[derive(Velmable)]
struct Parsed<'a> {
    title: &'a str,
    words: Vec<Cow<'a, str>>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Tagged<'a, T: 'static> {
    label: Option<&'a str>,
    tag: T,
}

fn title<'s>(p: &'s Parsed<'static>) -> &'s str {
    p.transform().title
}

fn main() {
    let config = Config { name: "c".into() };
    assert_eq!(config.transform(), &Config { name: "c".into() });

    let mut parsed: Parsed<'static> = Parsed { title: "title", words: vec!["a".into()] };
    parsed.transform_mut(|p| p.words.push(Cow::Owned("b".into())));
    assert_eq!(title(&parsed), "title");
    let short: Parsed<'_> = parsed.transform_owned();
    assert_eq!(short.words.len(), 2);

    let tagged: Tagged<'static, u8> = Tagged { label: Some("x"), tag: 7 };
    let view = tagged.transform();
    assert_eq!((view.label, view.tag), (Some("x"), 7));
    println!("packaged velm: derives ran");
}
