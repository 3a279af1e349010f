// `#[velm(prove_covariance_manually)]`: the lifetime written inside a macro
// invocation in type position is not seen by the derive, so the field is
// treated as one without the lifetime: its real types at `'static` and at the
// impl's lifetime must be the same, and they are not.
use std::cell::Cell;
use velm::Velmable;

macro_rules! cell_of {
    ($lt:lifetime) => {
        Cell<&$lt str>
    };
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Hidden<'a> {
    name: &'a str,
    cell: cell_of!('a),
}

// Named like the impl's own lifetime, for a check that named the field type
// as written.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct SameName<'velm> {
    name: &'velm str,
    cell: cell_of!('velm),
}

fn main() {}
