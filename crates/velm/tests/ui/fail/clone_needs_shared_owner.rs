// A `Velm` is `Clone` only when its owner's clones share the data: a
// cloned `String` or `Box` holds a copy elsewhere, which the view does not
// borrow from.
use velm::Velm;

fn clone<T: Clone>(t: &T) -> T {
    t.clone()
}

fn main() {
    let velm = Velm::<&'static str, String>::new("text".into(), |text| text);
    let _ = clone(&velm);

    let velm = Velm::<&'static str, Box<str>>::new("text".into(), |text| text);
    let _ = clone(&velm);
}
