// Compiler-checked covariance behind bounds that name the lifetime, and in
// const-generic types: the rewritten bounds make the impl well formed, and
// the subtyping step still rejects every field that is not covariant.
// Each type below must get its own error at its own derive.
use std::cell::Cell;
use velm::Velmable;

trait Tr<'a> {
    type Out;
}

impl<'x> Tr<'x> for u8 {
    type Out = &'x str;
}

// A projection is invariant in the trait's lifetime, whatever `Out` is.
#[derive(Velmable)]
struct Projected<'a, T: Tr<'a>> {
    out: <T as Tr<'a>>::Out,
}

#[derive(Velmable)]
struct CellBehindBound<'a, T: 'a>
where
    T: Clone + 'a,
{
    cell: Cell<&'a T>,
}

#[derive(Velmable)]
struct Cells<'a, T, const N: usize> {
    value: T,
    cells: [Cell<&'a str>; N],
}

fn main() {}
