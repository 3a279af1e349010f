// The crate root of every edition's package (each Cargo.toml points here).
// The items are never used, so `dead_code` is allowed: it would fire on the
// items themselves, not on the derive's output.
#![deny(warnings)]
#![allow(dead_code)]

#[allow(unused_extern_crates)]
extern crate velm;

include!("items.rs");

fn main() {}
