// Compiler-checked covariance: a field that is contravariant in the lifetime
// fails the subtyping step from `'static` to the impl's lifetime. Each type
// below must get its own error at its own derive.
use std::marker::PhantomData;
use velm::Velmable;

#[derive(Velmable)]
struct TakesStr<'a> {
    f: fn(&'a str),
}

#[derive(Velmable)]
struct PhantomFn<'a> {
    marker: PhantomData<fn(&'a ())>,
}

#[derive(Velmable)]
struct BoxedFn<'a> {
    f: Box<dyn Fn(&'a str)>,
}

#[derive(Velmable)]
struct Optional<'a> {
    f: Option<fn(&'a [u8]) -> usize>,
}

#[derive(Velmable)]
enum InVariant<'a> {
    Text(&'a str),
    Sink { f: fn(&'a str) },
}

fn main() {}
