// The owner's data is only shared while a view of it lives: not through
// `owner` (a pinned one included), not in the closure, not after taking
// the owner back.
use std::pin::Pin;
use velm::Velm;

fn main() {
    let velm = Velm::<&'static str, String>::new("text".into(), |text| &text[..2]);
    velm.owner().push('!');

    let _ = Velm::<&'static str, Box<String>>::new(Box::new("text".into()), |text| {
        text.push('!');
        &text[..2]
    });

    let view = velm.get();
    let mut text = velm.into_owner();
    text.clear();
    println!("{view}");

    let pinned = Velm::<&'static str, Pin<Box<String>>>::new(Box::pin("text".into()), |t| &t[..2]);
    pinned.owner().as_mut().get_mut().clear();
}
