// Without `#[velm(crate = ...)]` the impl names `velm::Velmable`, and a local
// module named `velm` shadows the crate.
mod velm {}

use ::velm::Velmable;

#[derive(Velmable)]
struct Shadowed<'a>(&'a str);

fn main() {}
