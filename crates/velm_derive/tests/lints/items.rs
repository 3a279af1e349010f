// One item per shape the derive writes differently, included by the crate of
// each edition.

use std::marker::PhantomData;
use velm::Velmable;

#[derive(Velmable)]
struct Free<T> {
    value: T,
}

#[derive(Velmable)]
struct Checked<'a, T> {
    text: &'a str,
    value: T,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Named<'a, T> {
    text: &'a str,
    count: u32,
    value: T,
    next: Option<Box<Self>>,
    marker: PhantomData<Self>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Tuple<'a>(&'a str, u8);

#[derive(Velmable, Clone, Copy)]
#[velm(prove_covariance_manually)]
#[repr(C, packed)]
struct Packed<'a> {
    flag: u8,
    text: &'a str,
}

// The field probes of the checked form make no reference either.
#[derive(Velmable, Clone, Copy)]
#[repr(C, packed)]
struct CheckedPacked<'a> {
    flag: u8,
    text: &'a str,
}

#[derive(Velmable)]
enum CheckedEnum<'a> {
    Text(&'a str),
    Nested(Box<CheckedEnum<'a>>),
    Unit,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Shape<'a, T> {
    Named { label: &'a str, size: u32 },
    Pair(T, Vec<Shape<'a, T>>),
    Unit,
    Braces {},
    Parens(),
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Single<'a> {
    Only(&'a str),
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Never<'a> {
    Never(&'a str, std::convert::Infallible),
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum OnlyUnits<'a> {
    A,
    B(PhantomData<&'a ()>),
}

// Const parameters, between type parameters, in the three impls.
#[derive(Velmable)]
struct FreeConst<T, const N: usize> {
    values: [T; N],
}

#[derive(Velmable)]
struct CheckedConst<'a, T, const N: usize = 2, U = u8> {
    items: [&'a T; N],
    extra: U,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum ManualConst<'a, T, const N: usize> {
    Texts([&'a str; N]),
    Values([T; N], [Option<&'a T>; N]),
}

// Bounds naming the lifetime: dropped outlives bounds, a trait bound and a
// predicate quantified over a fresh lifetime.
pub trait Labelled<'a> {
    type Part;
}

#[derive(Velmable)]
struct CheckedBounds<'a, T: Labelled<'a> + 'a, F: Fn(&'a str) -> usize>
where
    T: Clone + 'a,
    <T as Labelled<'a>>::Part: Copy,
{
    value: &'a T,
    measure: F,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct ManualBounds<'a, T: Labelled<'a> + 'a>
where
    T: Clone + 'a,
    &'a T: Copy,
{
    value: &'a T,
    count: u32,
}
