// `#[velm(prove_covariance_manually)]`: the checks compare each field's real
// type at `'static` and at the impl's lifetime, read from the value, not the
// type as written. Inside the impl a written `Self` (or a projection on it, or
// a macro that expands to it) is the type at `'static`, so a check of the
// written type would pass for fields whose real type is invariant or
// contravariant. Each type below must be rejected at the offending field.
use std::cell::Cell;
use velm::Velmable;

// If accepted: `node.transform().next.set(Some(Node { text: &short, .. }))`
// stores a short borrow inside a `Node<'static>`, which is read after `short`
// is dropped.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Node<'a> {
    text: &'a str,
    next: &'a Cell<Option<Self>>,
}

pub trait Tr {
    type S;
}

impl<'x> Tr for Foo<'x> {
    type S = &'x str;
}

// If accepted: `(foo.transform().f)(&short)` hands a short borrow to a
// function that keeps it as a `&'static str`.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Foo<'a> {
    t: &'a str,
    f: fn(<Self as Tr>::S),
}

// The same through the item's own name and through a macro: the derive cannot
// see `Self` in the macro's expansion, so the field is checked as one without
// the lifetime, which its real type is not.
macro_rules! me {
    () => {
        Self
    };
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Named<'a> {
    text: &'a str,
    slot: Box<Cell<Option<Box<Named<'a>>>>>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Hidden<'a> {
    text: &'a str,
    slot: Cell<Option<Box<me!()>>>,
}

// An enum's fields are read through a match on both values.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Either<'a> {
    Text(&'a str),
    Callback { f: fn(Option<Box<Self>>) },
}

// An alias hides nothing: the check sees the type it stands for.
type Slot<'x> = Cell<Option<Aliased<'x>>>;

// If accepted: `a.transform().slot.set(Some(Aliased { .. short .. }))`.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Aliased<'a> {
    text: &'a str,
    slot: &'a Slot<'a>,
}

// A trait object whose arguments name the lifetime is not `Velmable`, also
// behind a shared reference: `Output` would keep `Fn(&'static str)`.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Object<'a> {
    f: &'a (dyn Fn(&'a str) + 'static),
}

fn main() {}
