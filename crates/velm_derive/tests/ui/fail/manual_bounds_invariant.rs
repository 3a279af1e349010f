// `#[velm(prove_covariance_manually)]` behind bounds that name the lifetime,
// and in const-generic types: the field checks still reject every field that
// is not `Velmable` with exactly the field at the impl's lifetime as
// `Output`, at the derive or, for a field with a type parameter, at the use.
use std::cell::Cell;
use velm::Velmable;

trait Tr<'a> {
    type Out;
}

impl<'x> Tr<'x> for u8 {
    type Out = Cell<&'x str>;
}

impl<'x> Tr<'x> for u16 {
    type Out = &'x str;
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Cells<'a, const N: usize> {
    cells: [Cell<&'a str>; N],
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Projected<'a, T: Tr<'a>> {
    out: <T as Tr<'a>>::Out,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct CellBehindBound<'a, T: 'a, const N: usize>
where
    T: Clone + 'a,
{
    cells: [Cell<&'a T>; N],
}

fn needs<T: for<'a> Velmable<'a>>() {}

fn main() {
    // `&'static str` is `Velmable` with `&'velm str` as `Output`.
    needs::<Projected<'static, u16>>();
    // `Cell<&'static str>` is not `Velmable`.
    needs::<Projected<'static, u8>>();
    needs::<CellBehindBound<'static, u8, 2>>();
}
