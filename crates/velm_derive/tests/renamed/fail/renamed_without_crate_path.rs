// `velm` renamed to `v` and no `#[velm(crate = v)]`: the impl names
// `velm::Velmable`, which does not resolve.
use v::Velmable;

#[derive(Velmable)]
struct Parsed<'a> {
    title: &'a str,
}

fn main() {}
