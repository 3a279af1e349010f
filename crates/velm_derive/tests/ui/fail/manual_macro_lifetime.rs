// `#[velm(prove_covariance_manually)]`: the lifetime written inside a macro
// invocation in type position is not seen by the derive, so the field is
// treated as one without the lifetime and must be `'static`.
use std::cell::Cell;
use velm::Velmable;

macro_rules! cell_of {
    ($lt:lifetime) => {
        Cell<&$lt str>
    };
}

// The impl does not declare `'a`, so the field type is rejected there.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Hidden<'a> {
    name: &'a str,
    cell: cell_of!('a),
}

// Named like the impl's own lifetime, the field type is accepted in the impl
// as the type at `'velm`, which is not `'static`.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct SameName<'velm> {
    name: &'velm str,
    cell: cell_of!('velm),
}

fn main() {}
