// `::core` names this crate, whose `ptr::null_mut` diverges: if the field
// checks took their places from it, borrow checking would skip them, and
// `store_short` would leave a dangling `&str` in a `'static` cell. Both
// fields must be refused, the second hidden from the derive in a macro.
extern crate self as core;
pub use std::mem;
pub mod ptr {
    pub fn null_mut() -> ! {
        loop {}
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

macro_rules! cell_of {
    ($l:lifetime) => {
        Cell<&$l str>
    };
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Hidden<'a> {
    text: &'a str,
    cell: cell_of!('a),
}

fn store_short(s: &Shares<'static>) {
    let local = String::from("short-lived");
    s.transform().cell.set(&local);
}

fn main() {
    let cell: &'static Cell<&'static str> = Box::leak(Box::new(Cell::new("static")));
    let s = Shares { cell };
    store_short(&s);
    println!("{}", s.cell.get());
}
