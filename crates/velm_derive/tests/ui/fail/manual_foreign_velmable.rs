// `#[velm(prove_covariance_manually)]`: the checks name the trait by the path
// of the impl header, so a safe trait of the user's called `Velmable` in scope
// cannot answer them.
//
// If accepted: `i.transform().cell.set(&short)` stores a short borrow in an
// `InCell<'static>`.
use std::cell::Cell;

pub trait Velmable<'a> {
    type Output;
}

impl<'a> Velmable<'a> for Cell<&'static str> {
    type Output = Cell<&'a str>;
}

impl<'a> Velmable<'a> for &'static str {
    type Output = &'a str;
}

#[derive(velm::Velmable)]
#[velm(prove_covariance_manually)]
struct InCell<'a> {
    text: &'a str,
    cell: Cell<&'a str>,
}

fn main() {}
