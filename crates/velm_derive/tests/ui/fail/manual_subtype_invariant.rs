// `#[velm(prove_covariance_manually)]` lets a field's `Output` be a subtype
// of the field at the shorter lifetime, but only through covariant
// positions: behind a shared reference each of these still holds the
// lifetime invariantly (or contravariantly), and each must be refused at its
// field.
use std::cell::Cell;
use std::marker::PhantomData;
use velm::Velmable;

type Slot<'a> = Cell<&'a str>;

trait Source<'a> {
    fn get(&self) -> &'a str;
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Aliased<'a> {
    slot: &'a Slot<'a>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct CellSlice<'a> {
    cells: &'a [Cell<&'a str>],
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Object<'a> {
    source: &'a (dyn Source<'a> + 'a),
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct MutInside<'a> {
    slot: &'a &'a mut &'a str,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Takes<'a> {
    f: &'a fn(&'a str),
    marker: &'a PhantomData<fn(&'a ())>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct SelfInCell<'a> {
    text: &'a str,
    next: &'a Cell<Option<Self>>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Variant<'a> {
    Text(&'a str),
    Slot(u8, &'a Cell<&'a str>),
}

fn main() {}
