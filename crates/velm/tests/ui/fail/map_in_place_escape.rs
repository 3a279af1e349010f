// `map_in_place` builds the new view at a lifetime of its own, as `map`
// does: no borrow of a local or of another `Velm` gets in.
use velm::Velm;

fn main() {
    let mut velm = Velm::<&'static str, String>::new("text".into(), |text| &text[..1]);
    let local = String::from("local");
    velm.map_in_place(|_, _| &local[..]);

    let other = Velm::<&'static str, String>::new("other".into(), |text| text);
    velm.map_in_place(|_, _| *other.get());
}
