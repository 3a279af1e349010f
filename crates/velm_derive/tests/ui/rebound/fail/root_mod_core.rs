// A root module `core`: in edition 2015 `::core` names it, and its
// `ptr::null_mut` diverges; in later editions `::core` is the real crate.
// Either way the invariant field must be refused.
mod core {
    pub use std::mem;
    pub mod ptr {
        pub fn null_mut() -> ! {
            loop {}
        }
    }
}

use std::cell::Cell;
extern crate velm; // edition 2015 needs it
use velm::Velmable;

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Shares<'a> {
    cell: &'a Cell<&'a str>,
}

fn main() {}
