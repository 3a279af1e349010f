// A bound that fixes an associated type to a type naming the lifetime, where
// no input of the trait names it, would need that associated type to be one
// type at `'static` and another at the impl's lifetime. Each such binding is
// refused where it is written, in both one-lifetime forms, also inside the
// bound of an associated type at any depth, where the bounded type is a
// projection, which is no input of the trait even when it names the
// lifetime.
use velm::Velmable;

pub trait Holds {
    type Assoc;
}
pub trait HoldsAt<'h> {
    type Assoc;
}
pub trait Family {
    type Member<'m>;
}
pub trait Pick<'p> {}

#[derive(Velmable)]
struct Words<'a, I: Iterator<Item = &'a str>> {
    words: I,
    first: &'a str,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Source<'a, F>
where
    F: Fn() -> &'a str,
{
    make: F,
    last: &'a str,
}

#[derive(Velmable)]
struct Nested<'a, T: Holds<Assoc: Iterator<Item = &'a str>>, U: Holds<Assoc: Holds<Assoc: Fn() -> &'a str>>>
where
    T: Holds<Assoc: Pick<'a> + Holds<Assoc = &'a u8>>,
{
    t: &'a T,
    u: &'a U,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct OnProjection<'a, T: HoldsAt<'a, Assoc: Iterator<Item = &'a str>>, U: Family<Member<'a>: Iterator<Item = &'a str>>>
where
    &'a T: Holds<Assoc: Iterator<Item = &'a u8>>,
{
    t: &'a T,
    u: &'a U,
}

fn main() {}
