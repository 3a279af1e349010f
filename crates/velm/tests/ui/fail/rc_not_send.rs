// A `Velm` is `Send` and `Sync` only when its owner and its view are.
use std::cell::Cell;
use std::rc::Rc;
use std::sync::Arc;
use velm::Velm;

fn main() {
    let velm = Velm::<&'static str, Rc<str>>::new(Rc::from("text"), |text| text);
    std::thread::spawn(move || velm.get().len());

    let velm = Velm::<&'static Cell<u8>, Arc<Cell<u8>>>::new(Arc::new(Cell::new(1)), |c| c);
    std::thread::scope(|s| {
        s.spawn(|| velm.get().set(2));
    });
}
