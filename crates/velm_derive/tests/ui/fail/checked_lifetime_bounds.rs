// Compiler-checked covariance: bounds and where predicates are copied into
// the impl unchanged, and the impl does not declare the input's lifetime, so
// one that names it is rejected as undeclared.
use velm::Velmable;

#[derive(Velmable)]
struct Bound<'a, T: 'a> {
    value: &'a T,
}

#[derive(Velmable)]
struct WhereBound<'a, T>
where
    T: 'a,
{
    value: &'a T,
}

#[derive(Velmable)]
struct TraitBound<'a, T: PartialEq<&'a str>> {
    value: T,
    name: &'a str,
}

fn main() {}
