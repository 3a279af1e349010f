// Items named like the closure parameters or the match bindings of the field
// checks turn their patterns into constant patterns: a compile error, never
// a check that passes unseen.
extern crate velm; // edition 2015 needs it
use velm::Velmable;

#[allow(non_upper_case_globals)]
const __velm_this: u8 = 0;
#[allow(non_camel_case_types)]
struct __output_0;

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Manual<'a> {
    text: &'a str,
}

#[derive(Velmable)]
enum Checked<'a> {
    Text(&'a str),
}

fn main() {}
