// A bound that fixes an associated type to a type naming the lifetime, where
// no input of the trait names it, would need that associated type to be one
// type at `'static` and another at the impl's lifetime. Each such binding is
// refused where it is written, in both one-lifetime forms.
use velm::Velmable;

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

fn main() {}
