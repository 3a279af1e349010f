// A `Velm` is `Send` and `Sync` only when its owner and its view are.
use std::cell::Cell;
use std::rc::Rc;
use std::sync::Arc;
use velm::Velm;

fn send<T: Send>(_: T) {}
fn share<T: Sync>(_: &T) {}

fn main() {
    let velm = Velm::<&'static str, Rc<str>>::new(Rc::from("text"), |text| text);
    send(velm);

    let velm = Velm::<&'static Cell<u8>, Arc<Cell<u8>>>::new(Arc::new(Cell::new(1)), |c| c);
    share(&velm);
}
