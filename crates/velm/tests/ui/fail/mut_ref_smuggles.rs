// The view of a `&'static mut` may be replaced, but only by a reference
// found in it or one that lives forever: neither callback may store a
// borrow of a local.
use velm::{Velm, Velmable};

fn main() {
    let mut local = 1u32;
    let mut slot: &'static mut u32 = Box::leak(Box::new(0));
    Velmable::transform_mut(&mut slot, move |s| *s = &mut local);

    let mut other = 1u32;
    let mut velm = Velm::<&'static mut u32, Box<str>>::new("".into(), |_| Box::leak(Box::new(2)));
    velm.with_mut(|view| *view = &mut other);
}
