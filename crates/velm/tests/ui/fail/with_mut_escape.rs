// `with_mut` lends the view for the call only: the closure can bring in
// no short-lived borrow, keep no reference, return no borrow of the view,
// cannot swap views between two `Velm`s (each borrows its own owner), and
// cannot point one field of the view at another (replacing that field, or
// moving the `Velm`, would leave the borrow dangling).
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
    velm.with_mut(|doc| doc.title = &local);

    let mut kept = None;
    velm.with_mut(|doc| kept = Some(doc));
    drop(kept);

    let _title = velm.with_mut(|doc| doc.title);

    let mut other = Velm::<Doc<'static>, String>::new("other".into(), doc);
    velm.with_mut(|doc| other.with_mut(|theirs| std::mem::swap(doc, theirs)));

    velm.with_mut(|doc| doc.title = &doc.buffer);
}
