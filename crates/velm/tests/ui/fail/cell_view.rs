// `Cell<&str>` is invariant: at a shorter lifetime, `set` could store a
// short-lived string in the `'static` cell. Only a `Cell` of a
// lifetime-free type is `Velmable`, as a view and as a field.
use std::cell::Cell;
use velm::Velmable;

fn view<Y: for<'a> Velmable<'a>>(_: Y) {}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Slot<'a> {
    name: Cell<&'a str>,
}

fn main() {
    view(Cell::new(0u8));
    view(Cell::new("static"));
}
