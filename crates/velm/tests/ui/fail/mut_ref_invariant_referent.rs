// `&'a mut T` shortens only its own lifetime: the referent keeps its type.
// A field `&'a mut &'a str` would let code store a short-lived string
// through the shorter view into the `'static` value.
use velm::Velmable;

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Slot<'a> {
    name: &'a mut &'a str,
}

fn main() {}
