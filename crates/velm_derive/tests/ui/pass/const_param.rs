// Const parameters are parameters of the impl (without their defaults) and
// arguments of `Self`, `Output` and the field checks, in declaration order
// among the type parameters, in all three impls. Each type is driven through
// the four functions and the values that come out are compared with the
// values that went in.
use std::fmt::Debug;
use velm::Velmable;

include!("../support.rs");

// Lifetime-free: a const parameter first, and one named like the callback
// parameter of `transform_mut`.
#[derive(Velmable, Debug, PartialEq, Clone)]
struct Grid<const W: usize, T> {
    cells: [T; W],
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Flag<const F: bool>;

// Compiler-checked: alone, with a default, and between type parameters
// with an array length naming it.
#[derive(Velmable, Debug, PartialEq, Clone)]
struct Buf<'a, const N: usize> {
    parts: [&'a str; N],
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Window<'a, T, const N: usize = 2, U = u8> {
    items: [&'a T; N],
    extra: U,
}

// Proven field by field: fields with the const parameter use the lifetime,
// a type parameter, both or neither.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
enum Slots<'a, T, const N: usize, U> {
    Texts([&'a str; N]),
    Values { values: [T; N], tail: [Option<&'a T>; N], extra: U },
    Counts([u8; N]),
}

fn outputs_are_shortened<'s>() {
    output_is::<'s, Grid<3, u8>, Grid<3, u8>>();
    output_is::<'s, Flag<true>, Flag<true>>();
    output_is::<'s, Buf<'static, 2>, Buf<'s, 2>>();
    output_is::<'s, Window<'static, u16>, Window<'s, u16, 2, u8>>();
    output_is::<'s, Window<'static, u16, 3, char>, Window<'s, u16, 3, char>>();
    output_is::<'s, Slots<'static, u16, 2, bool>, Slots<'s, u16, 2, bool>>();
}

static NUMS: [u16; 3] = [10, 20, 30];

fn check_lifetime_free() {
    let mut g: Grid<3, u8> = Grid { cells: [1, 2, 3] };
    round_trip(&g);
    assert_eq!(g.transform().cells, [1, 2, 3]);
    g.transform_mut(|g| g.cells.reverse());
    assert_eq!(g.cells, [3, 2, 1]);
    assert_eq!(unsafe { Grid::make(g.clone().transform_owned()) }, g);

    let mut f = Flag::<true>;
    round_trip(&f);
    f.transform_mut(|f| *f = Flag);
    assert_eq!(f.transform_owned(), Flag::<true>);
}

// The view of a `'static` value mixes with values that borrow locals.
fn with_local<'s>(b: &'s Buf<'static, 2>, local: &'s str) -> Buf<'s, 2> {
    let v: &'s Buf<'s, 2> = b.transform();
    Buf { parts: [v.parts[1], local] }
}

fn check_checked() {
    let mut b: Buf<'static, 2> = Buf { parts: ["p0", "p1"] };
    round_trip(&b);
    let local = String::from("local");
    assert_eq!(with_local(&b, &local).parts, ["p1", "local"]);
    b.transform_mut(|b| b.parts.swap(0, 1));
    assert_eq!(b.parts, ["p1", "p0"]);
    let owned: Buf<'_, 2> = b.clone().transform_owned();
    assert_eq!(unsafe { Buf::make(owned) }, b);

    let mut w: Window<'static, u16, 3, char> = Window { items: [&NUMS[0], &NUMS[1], &NUMS[2]], extra: 'e' };
    round_trip(&w);
    assert_eq!((*w.transform().items[2], w.transform().extra), (30, 'e'));
    w.transform_mut(|w| {
        w.items[0] = w.items[2];
        w.extra = 'f';
    });
    assert_eq!((*w.items[0], w.extra), (30, 'f'));
    let back: Window<'static, u16, 3, char> = unsafe { Window::make(w.clone().transform_owned()) };
    assert_eq!(back, w);
    let d: Window<'static, u16> = Window { items: [&NUMS[1]; 2], extra: 7 };
    round_trip(&d);
}

fn check_manual() {
    let cases: [Slots<'static, u16, 2, bool>; 3] = [
        Slots::Texts(["t0", "t1"]),
        Slots::Values { values: [1, 2], tail: [Some(&NUMS[0]), None], extra: true },
        Slots::Counts([4, 5]),
    ];
    for s in &cases {
        round_trip(s);
        assert_eq!(s.transform(), s);
    }
    let mut s = cases[1].clone();
    s.transform_mut(|s| {
        if let Slots::Values { values, tail, extra } = s {
            values.swap(0, 1);
            tail[1] = tail[0];
            *extra = false;
        }
    });
    assert_eq!(s, Slots::Values { values: [2, 1], tail: [Some(&10), Some(&10)], extra: false });
    let owned: Slots<'_, u16, 2, bool> = s.clone().transform_owned();
    assert_eq!(unsafe { Slots::make(owned) }, s);
}

fn main() {
    outputs_are_shortened();
    check_lifetime_free();
    check_checked();
    check_manual();
}
