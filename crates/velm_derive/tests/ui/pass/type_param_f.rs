// A type parameter named like `transform_mut`'s own does not clash with it.
use velm::Velmable;

#[derive(Velmable)]
struct Callbacks<F: Fn(u8) -> u8> {
    f: F,
}

#[derive(Velmable)]
struct Borrowing<'a, F> {
    f: F,
    name: &'a str,
}

fn main() {
    fn double(x: u8) -> u8 {
        x * 2
    }
    let mut c = Callbacks {
        f: double as fn(u8) -> u8,
    };
    assert_eq!((c.transform().f)(2), 4);
    c.transform_mut(|c| c.f = |x| x + 1);
    assert_eq!((c.f)(2), 3);

    let b: Borrowing<'static, u8> = Borrowing { f: 7, name: "b" };
    let view = b.transform();
    assert_eq!((view.f, view.name), (7, "b"));
}
