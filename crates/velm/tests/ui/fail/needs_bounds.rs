// Views are compared at the lifetime of the borrow, so an impl for the
// `'static` type alone, which could keep the view's borrows as `'static`
// ones, does not make `Velm`s comparable. `map_in_place` needs a default
// view to stand in while its closure runs.
use velm::{Velm, Velmable};

#[derive(Velmable)]
struct Word<'a>(&'a str);

impl PartialEq for Word<'static> {
    fn eq(&self, other: &Self) -> bool {
        self.0 == other.0
    }
}

fn main() {
    let a = Velm::<Word<'static>, String>::new("a".into(), |t| Word(t));
    let b = Velm::<Word<'static>, String>::new("a".into(), |t| Word(t));
    let _ = a == b;

    let mut word = Velm::<Word<'static>, String>::new("text".into(), |text| Word(text));
    word.map_in_place(|word, _| word);
}
