// `#[velm(prove_covariance_manually)]`: a field that uses the lifetime but no
// type parameter must also have the field type at the impl's lifetime as its
// `Output`. Otherwise an invariant type that is `Velmable` only as itself
// would be reinterpreted at a shorter lifetime, and a shorter-lived borrow
// could be stored in a value that claims `'static`.
use std::cell::Cell;
use velm::Velmable;

// `&'static T` is `Velmable` with `Output = &'a T`: the `Cell` is kept at
// `'static`, so the field is not the same type at the shorter lifetime.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Shares<'a> {
    cell: &'a Cell<&'a str>,
}

// Invariant, with a sound impl that only views it at `'static`.
struct Slot<'a>(Cell<&'a str>);

unsafe impl<'a> Velmable<'a> for Slot<'static> {
    type Output = Self;
    fn transform(&'a self) -> &'a Self {
        self
    }
    fn transform_owned(self) -> Self {
        self
    }
    unsafe fn make(from: Self) -> Self {
        from
    }
    fn transform_mut<F>(&'a mut self, f: F)
    where
        F: 'static + for<'b> FnOnce(&'b mut Self),
    {
        f(self)
    }
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Uses<'a> {
    slot: Slot<'a>,
}

fn shares_dangles(s: &Shares<'static>) {
    let local = String::from("short-lived");
    s.transform().cell.set(&local);
}

fn uses_dangles(u: &Uses<'static>) {
    let local = String::from("short-lived");
    u.transform().slot.0.set(&local);
}

fn main() {
    let cell: &'static Cell<&'static str> = Box::leak(Box::new(Cell::new("static")));
    shares_dangles(&Shares { cell });
    uses_dangles(&Uses {
        slot: Slot(Cell::new("static")),
    });
}
