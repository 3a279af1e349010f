// A field that is a projection taking the lifetime, `T::M<'a>` or
// `<T as Fam>::M<'a>`, in the manual form: the impl requires it of `T` and
// exists for every family whose `M<'a>` is covariant. Rust 1.83 refuses some
// of these impls (E0308 between `M<'velm>: Sized` and `M<'static>: Sized`,
// where the impl also needs the projection `Sized` for another reason: as
// the last field, or inside `Option`); later rustc accepts them all.
use std::fmt::Debug;
use velm::Velmable;

include!("../support.rs");

pub trait Fam {
    type M<'x>: Debug + PartialEq + Clone;
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Word<'a> {
    text: &'a str,
}

#[derive(Debug, PartialEq, Clone)]
struct Strs;
impl Fam for Strs {
    type M<'x> = &'x str;
}

#[derive(Debug, PartialEq, Clone)]
struct Words;
impl Fam for Words {
    type M<'x> = Word<'x>;
}

#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Alone<'a, T: Fam> {
    m: T::M<'a>,
}

#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Shorthand<'a, T: Fam> {
    m: T::M<'a>,
    text: &'a str,
}

#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
enum Qualified<'a, T: Fam> {
    One(<T as Fam>::M<'a>),
    Two { n: u8, m: T::M<'a>, maybe: Option<T::M<'a>> },
}

fn outputs_are_shortened<'s>() {
    output_is::<'s, Shorthand<'static, Strs>, Shorthand<'s, Strs>>();
    output_is::<'s, Shorthand<'static, Words>, Shorthand<'s, Words>>();
    output_is::<'s, Qualified<'static, Words>, Qualified<'s, Words>>();
    output_is::<'s, Alone<'static, Words>, Alone<'s, Words>>();
}

fn short<'s>(s: &'s Shorthand<'static, Words>) -> &'s str {
    s.transform().m.text
}

fn main() {
    outputs_are_shortened();
    round_trip(&Shorthand::<Strs> { m: "m", text: "t" });
    let w = Shorthand::<Words> { m: Word { text: "w" }, text: "t" };
    round_trip(&w);
    assert_eq!(short(&w), "w");
    let local = String::from("local");
    let mut v = w.clone().transform_owned();
    v.m = Word { text: &local };
    assert_eq!(v.m.text, "local");
    let one: Qualified<'static, Strs> = Qualified::One("one");
    let two: Qualified<'static, Words> = Qualified::Two { n: 2, m: Word { text: "two" }, maybe: None };
    round_trip(&one);
    round_trip(&Alone::<Words> { m: Word { text: "alone" } });
    round_trip(&two);
}
