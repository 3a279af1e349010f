// `#[velm(prove_covariance_manually)]`: a field whose type uses the lifetime
// must implement `Velmable` at `'static`, with the field at the shorter
// lifetime as its `Output`. Invariant and contravariant types do not, so
// each type below must get its own error: an unsatisfied bound, or for
// `&'a mut &'a str`, whose impl shortens only the outer lifetime, an
// `Output` that is not the field's type.
use std::cell::{Cell, UnsafeCell};
use std::marker::PhantomData;
use velm::Velmable;

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct InCell<'a> {
    cell: Cell<&'a str>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct InUnsafeCell<'a> {
    cell: UnsafeCell<&'a u8>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct MutRef<'a> {
    slot: &'a mut &'a str,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct TakesStr<'a>(fn(&'a str));

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct PhantomFn<'a> {
    marker: PhantomData<fn(&'a ())>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Mixed<'a> {
    Plain(&'a str, u32),
    Nested { list: Vec<Option<Cell<&'a str>>> },
}

fn main() {}
