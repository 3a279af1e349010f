// The callback of `transform_mut` can neither bring in short-lived data nor
// keep the reference it is lent.
use velm::Velmable;

#[derive(Velmable)]
struct Doc<'a> {
    title: &'a str,
}

fn main() {
    let mut doc: Doc<'static> = Doc { title: "static" };
    let local = String::from("short");
    doc.transform_mut(|d| d.title = &local);
    doc.transform_mut(|d| {
        let _kept: &'static Doc<'_> = d;
    });
}
