// The derive's output names no prelude item but the two it needs, and its
// helpers are local: a crate that shadows the prelude and defines items named
// like the helpers and the generated locals gets working impls.
#![allow(dead_code, non_camel_case_types, non_snake_case, unused_macros)]

extern crate velm; // edition 2015 needs it
use velm::Velmable;

struct Option;
struct Some;
struct Box;
trait Copy {}
trait Clone {}
trait Send {}
fn drop() {}
struct r#_velm;

fn __velm_derive_require_velmable() -> ! {
    panic!()
}
fn __velm_derive_require_subtype() {}
macro_rules! __velm_derive_require_static {
    () => {};
}
macro_rules! __velm_derive_require_covariant {
    () => {};
}
fn __velm_field() {}
fn __binding_0() {}
mod __velm_output {}

#[derive(Velmable)]
struct Free {
    n: u8,
}

#[derive(Velmable)]
struct Checked<'a> {
    text: &'a str,
    words: &'a [&'a str],
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Manual<'a> {
    Text(&'a str, u8),
    Words { words: &'a [&'a str] },
}

fn shorten<'s>(c: &'s Checked<'static>, m: &'s Manual<'static>) -> (&'s str, usize) {
    let words = match m.transform() {
        Manual::Words { words } => words.len(),
        Manual::Text(..) => 0,
    };
    (c.transform().text, words)
}

fn main() {
    let c = Checked { text: "text", words: &["a"] };
    let m = Manual::Words { words: &["a", "b"] };
    assert_eq!(shorten(&c, &m), ("text", 2));
    let _ = Free { n: 1 }.transform_owned();
}
