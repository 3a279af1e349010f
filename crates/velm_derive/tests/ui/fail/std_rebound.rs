// `::std` names this crate (edition 2015 keeps the name for std itself):
// the output names nothing of std, and the invariant fields are still
// refused in both one-lifetime forms.
extern crate self as std;
pub use core::*;

use core::cell::Cell;
use velm::Velmable;

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Manual<'a> {
    cell: &'a Cell<&'a str>,
}

#[derive(Velmable)]
struct Checked<'a> {
    cell: &'a Cell<&'a str>,
}

fn main() {}
