// A malformed crate path is refused at its tokens.
use velm::Velmable;

#[derive(Velmable)]
#[velm(crate = ::velm extra)]
struct Malformed<'a>(&'a str);

#[derive(Velmable)]
#[velm(prove_covariance_manually, crate = ::velm)]
struct Combined<'a>(&'a str);

fn main() {}
