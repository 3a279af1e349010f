// Closures that build or map a view cannot put a short-lived borrow into
// it, and an error cannot carry a borrow of the data out.
use velm::Velm;

fn main() {
    let local = String::from("local");
    let _ = Velm::<&'static str, String>::new("text".into(), |_| &local[..]);

    let velm = Velm::<&'static str, String>::new("text".into(), |text| &text[..1]);
    let _ = velm.map::<(&'static str, &'static str), _>(|view, _| (view, &local[..]));

    let _ = Velm::<&'static str, String>::try_new("text".into(), |text| Err(&text[..1]));

    // Nor a borrow of another `Velm`'s data.
    let velm = Velm::<&'static str, String>::new("text".into(), |text| &text[..1]);
    let other = Velm::<&'static str, String>::new("other".into(), |text| text);
    let _ = velm.map::<(&'static str, &'static str), _>(|view, _| (view, *other.get()));
}
