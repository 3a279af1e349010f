// Compiler-checked covariance: a field that makes the type invariant in its
// lifetime fails the subtyping step from `'static` to the impl's lifetime.
// Each type below must get its own error at its own derive.
use std::cell::{Cell, UnsafeCell};
use velm::Velmable;

#[derive(Velmable)]
struct MutRef<'a> {
    slot: &'a mut &'a str,
}

#[derive(Velmable)]
struct InCell<'a> {
    cell: Cell<&'a str>,
}

#[derive(Velmable)]
struct InUnsafeCell<'a> {
    cell: UnsafeCell<&'a u8>,
}

// Shared, but the referent is invariant.
#[derive(Velmable)]
struct SharedCell<'a> {
    cell: &'a Cell<&'a str>,
}

#[derive(Velmable)]
struct MutPtr<'a> {
    ptr: *mut &'a str,
}

trait Source<'a> {
    fn get(&self) -> &'a str;
}

#[derive(Velmable)]
struct TraitObject<'a> {
    source: Box<dyn Source<'a>>,
}

// The return type of a closure trait object is an associated type binding,
// which is invariant.
#[derive(Velmable)]
struct ReturnsBorrow<'a> {
    make: Box<dyn Fn() -> &'a str + 'a>,
}

// A function pointer that both takes and returns the lifetime.
#[derive(Velmable)]
struct InAndOut<'a> {
    f: fn(&'a str) -> &'a str,
}

// A hand-written invariant type, nested in std containers.
struct Invariant<'a>(Cell<&'a ()>);

#[derive(Velmable)]
struct Nested<'a> {
    list: Vec<Option<Invariant<'a>>>,
}

// Only one variant is invariant.
#[derive(Velmable)]
enum OneVariant<'a> {
    Plain(&'a str),
    Slot(Cell<&'a str>),
}

fn main() {}
