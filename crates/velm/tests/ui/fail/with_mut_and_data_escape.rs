// `with_mut_and_data` lends the data at the view's own lifetime: the view
// may take borrows of it, but not of a local, of another `Velm`'s data or
// of the view itself; the data cannot leave the call, nor be changed.
use velm::{Velm, Velmable};

#[derive(Velmable)]
struct Doc<'a> {
    title: &'a str,
    buffer: String,
}

fn doc(text: &str) -> Doc<'_> {
    Doc { title: text, buffer: String::new() }
}

fn main() {
    let mut velm = Velm::<Doc<'static>, String>::new("title".into(), doc);
    let local = String::from("short");
    velm.with_mut_and_data(|doc, _| doc.title = &local);

    velm.with_mut_and_data(|doc, _| doc.title = &doc.buffer);

    let mut other = Velm::<Doc<'static>, String>::new("other".into(), doc);
    velm.with_mut_and_data(|doc, _| other.with_mut_and_data(|_, theirs| doc.title = theirs));

    let mut kept = None;
    velm.with_mut_and_data(|_, text| kept = Some(text));
    drop(kept);

    let _text = velm.with_mut_and_data(|_, text| &text[1..]);

    let mut boxed = Velm::<&'static str, Box<String>>::new(Box::new("text".into()), |t| &t[..1]);
    boxed.with_mut_and_data(|_, text| text.push('!'));
}
