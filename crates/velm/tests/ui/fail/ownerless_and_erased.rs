// A view with no owner borrows nothing short-lived, and an owner's type is
// erased only when it names no lifetime: the erased `Velm` would otherwise
// outlive what its view borrows.
use std::rc::Rc;
use velm::{ErasedRc, Velm};

fn erase<'x>(local: &'x str) -> Velm<&'static str, ErasedRc> {
    Velm::<&'static str, Rc<&'x str>>::new(Rc::new(local), |text| *text).erase_owner()
}

fn main() {
    let local = String::from("local");
    let _ = Velm::<&'static str, String>::from_view(&local[..]);

    let velm = {
        let local = String::from("short-lived");
        erase(&local)
    };
    println!("{}", velm.get());
}
