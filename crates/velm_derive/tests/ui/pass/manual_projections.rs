// Fields that are projections on a type parameter. In the manual form a
// projection that takes the lifetime (`T::M<'a>`, a generic associated
// type), or that sits in a field using it, is checked as `Velmable` and adds
// its requirement to the impl's where clause, so the impl exists for every
// family whose `M<'a>` is covariant; a lifetime-free projection in a field
// without the lifetime only has to be `'static`. The compiler-checked form
// takes lifetime-free projections; rustc holds every projection invariant in
// its arguments, so `T::M<'a>` needs the manual form. A field that is the
// projection alone is in `pass_stable/`.
use std::fmt::Debug;
use velm::Velmable;

include!("../support.rs");

pub trait Fam {
    type M<'x>: Debug + PartialEq + Clone;
    type Assoc: Debug + PartialEq + Clone;
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Word<'a> {
    text: &'a str,
}

/// `M<'x>` is a borrowed string.
#[derive(Debug, PartialEq, Clone)]
struct Strs;
impl Fam for Strs {
    type M<'x> = &'x str;
    type Assoc = u32;
}

/// `M<'x>` is a derived type; `Assoc` is not `Velmable`.
#[derive(Debug, PartialEq, Clone)]
struct Words;
impl Fam for Words {
    type M<'x> = Word<'x>;
    type Assoc = std::cell::Cell<u8>;
}

#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Manual<'a, T: Fam> {
    boxed: Box<T::M<'a>>,
    maybe: Option<T::M<'a>>,
    many: Vec<(T::M<'a>, u8)>,
    assoc: T::Assoc,
}

// A lifetime-free projection next to the lifetime must be its own `Output`,
// so this impl exists for `Strs` (`u32`) and not for `Words` (`Cell<u8>`).
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
enum Mixed<'a, T: Fam> {
    Pair(&'a str, T::Assoc),
    Raw(Option<<T as Fam>::M<'a>>),
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Checked<'a, T: Fam> {
    text: &'a str,
    assoc: T::Assoc,
    pairs: Vec<(&'a str, <T as Fam>::Assoc)>,
}

fn outputs_are_shortened<'s>() {
    output_is::<'s, Manual<'static, Strs>, Manual<'s, Strs>>();
    output_is::<'s, Manual<'static, Words>, Manual<'s, Words>>();
    output_is::<'s, Mixed<'static, Strs>, Mixed<'s, Strs>>();
    output_is::<'s, Checked<'static, Words>, Checked<'s, Words>>();
}

fn short<'s>(m: &'s Manual<'static, Words>) -> &'s str {
    m.transform().boxed.text
}

fn main() {
    outputs_are_shortened();
    let s: Manual<'static, Strs> = Manual { boxed: Box::new("m"), maybe: Some("maybe"), many: vec![("x", 1)], assoc: 7 };
    round_trip(&s);
    let w: Manual<'static, Words> = Manual {
        boxed: Box::new(Word { text: "w" }),
        maybe: None,
        many: vec![],
        assoc: std::cell::Cell::new(3),
    };
    round_trip(&w);
    assert_eq!(short(&w), "w");
    let local = String::from("local");
    let mut v = w.clone().transform_owned();
    v.maybe = Some(Word { text: &local });
    assert_eq!(v.maybe.map(|w| w.text), Some("local"));
    round_trip(&Mixed::<Strs>::Pair("p", 2));
    round_trip(&Mixed::<Words>::Raw(Some(Word { text: "r" })));
    round_trip(&Checked::<Words> { text: "c", assoc: std::cell::Cell::new(0), pairs: vec![] });
}
