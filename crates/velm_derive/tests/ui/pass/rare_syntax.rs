// Forms the parser must read as the compiler does: `::` before parenthesized
// arguments, a turbofish on an associated-type constraint, and a tuple index
// written as a float with a trailing dot.
use velm::Velmable;

pub trait Lend {
    type Item<T>;
}

impl Lend for () {
    type Item<T> = u8;
}

#[derive(Velmable)]
struct View<'a, F: for<'x> Fn::(&'x u8) -> u8, L: Lend<Item::<u8> = u8>>
where
    F: Fn::(&u8) -> u8,
{
    data: &'a [u8; (2usize,).0. pow(1)],
    f: F,
    l: L,
}

#[derive(Velmable)]
struct Free<L: Lend<Item::<u16>: Copy>> {
    l: L,
    len: [u8; ((3usize, 1usize),).0.
1],
}

fn main() {
    let v: View<'static, fn(&u8) -> u8, ()> = View { data: &[1, 2], f: |x| x + 1, l: () };
    let view = v.transform();
    assert_eq!((view.f)(&view.data[1]), 3);
    let _: () = view.l;

    let f = Free { l: (), len: [7] };
    assert_eq!(f.transform().len, [7]);
}
