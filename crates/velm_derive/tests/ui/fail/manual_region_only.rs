// `#[velm(prove_covariance_manually)]`: a field whose real types at the two
// lifetimes differ only in a region must be rejected by the region check
// alone. The macro hides the projection on `Self`, so the field is checked as
// one without the lifetime: `fn(&'static str)` against `fn(&'velm str)`.
//
// If accepted: `(v.transform().f)(&short)` hands a short borrow to a function
// that keeps it as a `&'static str`.
use velm::Velmable;

pub trait Tr {
    type S;
}

impl<'x> Tr for Foo<'x> {
    type S = &'x str;
}

macro_rules! arg {
    () => {
        <Self as Tr>::S
    };
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Foo<'a> {
    t: &'a str,
    f: fn(arg!()),
}

fn main() {}
