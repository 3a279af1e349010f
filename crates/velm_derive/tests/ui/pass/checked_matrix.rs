// Compiler-checked covariance: every field below uses the lifetime only
// covariantly, so the subtyping steps in `transform` and `transform_owned`
// type-check. Each type is driven through all four functions and the values
// that come out are compared with the values that went in.
use std::borrow::Cow;
use std::collections::BTreeMap;
use std::fmt::Debug;
use std::marker::PhantomData;
use velm::Velmable;

include!("../support.rs");

// Covariant std types, alone and nested in tuples and arrays.
#[derive(Velmable, Debug, PartialEq, Clone)]
struct Leaves<'a> {
    text: &'a str,
    bytes: &'a [u8],
    cow: Cow<'a, str>,
    number: Option<&'a u32>,
    list: Vec<&'a str>,
    boxed: Box<&'a str>,
    tuple: (&'a str, u8, Option<&'a [u8]>),
    array: [&'a str; 3],
    nested: [(Cow<'a, [u8]>, &'a &'a str); 2],
    marker: PhantomData<&'a ()>,
}

// Function pointers and trait objects that are covariant in the lifetime.
#[derive(Velmable)]
struct Callables<'a> {
    make: fn() -> &'a str,
    hrtb: for<'x> fn(&'x str) -> &'a str,
    action: Box<dyn Fn() + 'a>,
    measure: Box<dyn Fn() -> usize + 'a>,
    debug: &'a dyn Debug,
}

// An enum with data-carrying, struct-like and unit variants, recursive
// through a `Box`.
#[derive(Velmable, Debug, PartialEq, Clone)]
enum Token<'a> {
    Word(&'a str),
    Number(i64),
    Pair { left: &'a str, right: Box<Token<'a>> },
    Bytes(&'a [u8], usize),
    End,
}

// Type parameters with bounds and defaults, and a where clause whose
// predicate is kept in the impl.
#[derive(Velmable, Debug, PartialEq, Clone)]
struct Keyed<'a, K: Ord + Clone = u32, V = &'static str>
where
    V: Clone + Debug,
{
    key: K,
    value: V,
    name: &'a str,
    index: BTreeMap<K, &'a str>,
}

// Generic over an unsized `T` behind references of the lifetime.
#[derive(Velmable, Debug, PartialEq)]
struct Refs<'a, T: ?Sized> {
    first: Option<&'a T>,
    all: &'a [&'a T],
}

// Written out: the derived `Clone` would ask for `T: Clone`.
impl<T: ?Sized> Clone for Refs<'_, T> {
    fn clone(&self) -> Self {
        Refs {
            first: self.first,
            all: self.all,
        }
    }
}

// Other derived covariant types as fields.
#[derive(Velmable, Debug, PartialEq, Clone)]
struct Composite<'a> {
    leaves: Leaves<'a>,
    tokens: Vec<Token<'a>>,
    keyed: Option<Keyed<'a>>,
    refs: Refs<'a, str>,
}

// Items written by `macro_rules!`: field types passed as `$t:ty` fragments,
// and a whole item written by the macro itself.
macro_rules! covariant_struct {
    ($name:ident<$lt:lifetime> { $($field:ident: $ty:ty),* $(,)? }) => {
        #[derive(Velmable, Debug, PartialEq, Clone)]
        struct $name<$lt> {
            $($field: $ty),*
        }
    };
}

covariant_struct!(FromFragments<'a> {
    text: &'a str,
    list: Vec<&'a [u8]>,
    pair: (Option<&'a str>, u8),
    count: usize,
});

macro_rules! whole_item {
    () => {
        #[derive(Velmable, Debug, PartialEq, Clone)]
        enum FromMacro<'m> {
            Text(&'m str),
            Flag { on: bool },
        }
    };
}

whole_item!();

// A field type written as a macro invocation: the compiler sees the
// expanded `&'a str` when it checks the subtyping.
macro_rules! str_ref {
    ($lt:lifetime) => {
        &$lt str
    };
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct MacroField<'a> {
    text: str_ref!('a),
}

static NUMBER: u32 = 7;
static NAME: &str = "name";
static REFS: [&str; 2] = ["r0", "r1"];

fn leaves() -> Leaves<'static> {
    Leaves {
        text: "text",
        bytes: b"bytes",
        cow: Cow::Borrowed("cow"),
        number: Some(&NUMBER),
        list: vec!["l0", "l1"],
        boxed: Box::new("boxed"),
        tuple: ("t0", 1, Some(b"t2")),
        array: ["a0", "a1", "a2"],
        nested: [
            (Cow::Borrowed(b"n0"), &NAME),
            (Cow::Owned(vec![1, 2]), &NAME),
        ],
        marker: PhantomData,
    }
}

// The shortened lifetime is usable: the view of a `'static` value mixes with
// values that borrow locals.
fn view<'s>(x: &'s Leaves<'static>, local: &'s str) -> [&'s str; 3] {
    let v: &'s Leaves<'s> = x.transform();
    [v.text, local, v.list[1]]
}

fn longer<'s>(x: &'s Leaves<'static>, other: &'s Leaves<'s>) -> &'s Leaves<'s> {
    let v = x.transform();
    if v.text.len() >= other.text.len() {
        v
    } else {
        other
    }
}

fn with_local<'s>(x: Token<'static>, local: &'s str) -> Token<'s> {
    Token::Pair {
        left: local,
        right: Box::new(x.transform_owned()),
    }
}

// For a lifetime `'s` that the body knows nothing about, `Output` is each
// type at `'s`, not at `'static`.
fn outputs_are_shortened<'s>() {
    output_is::<'s, Leaves<'static>, Leaves<'s>>();
    output_is::<'s, Callables<'static>, Callables<'s>>();
    output_is::<'s, Token<'static>, Token<'s>>();
    output_is::<'s, Keyed<'static>, Keyed<'s, u32, &'static str>>();
    output_is::<'s, Keyed<'static, String, Vec<u8>>, Keyed<'s, String, Vec<u8>>>();
    output_is::<'s, Refs<'static, str>, Refs<'s, str>>();
    output_is::<'s, Composite<'static>, Composite<'s>>();
    output_is::<'s, FromFragments<'static>, FromFragments<'s>>();
    output_is::<'s, FromMacro<'static>, FromMacro<'s>>();
    output_is::<'s, MacroField<'static>, MacroField<'s>>();
}

fn check_leaves() {
    let mut l = leaves();
    round_trip(&l);
    let v = l.transform();
    assert_eq!(
        (v.text, v.bytes, &*v.cow, v.number, v.list.as_slice()),
        ("text", &b"bytes"[..], "cow", Some(&7), &["l0", "l1"][..])
    );
    assert_eq!((*v.boxed, v.tuple, v.array), ("boxed", ("t0", 1, Some(&b"t2"[..])), ["a0", "a1", "a2"]));
    assert_eq!((&*v.nested[0].0, *v.nested[1].1), (&b"n0"[..], "name"));

    let local = String::from("local");
    assert_eq!(view(&l, &local), ["text", "local", "l1"]);
    let mut other = leaves();
    other.text = &local;
    assert_eq!(longer(&l, &other).text, "local");
    other.text = "x";
    assert_eq!(longer(&l, &other).text, "text");

    l.transform_mut(|l| {
        // Data already in the value, and 'static data, may be written back.
        l.text = l.list[0];
        l.list.push("static");
        l.cow.to_mut().push('!');
        l.array.swap(0, 2);
        l.number = None;
    });
    assert_eq!(
        (l.text, l.list.len(), &*l.cow, l.array[0], l.number),
        ("l0", 3, "cow!", "a2", None)
    );

    let expected = l.clone();
    let owned: Leaves<'_> = l.transform_owned();
    assert_eq!(owned.list, ["l0", "l1", "static"]);
    let back: Leaves<'static> = unsafe { Leaves::make(owned) };
    assert_eq!(back, expected);
}

fn check_callables() {
    fn make() -> &'static str {
        "made"
    }
    fn first_static(_: &str) -> &'static str {
        "hrtb"
    }
    static CALLS: std::sync::atomic::AtomicUsize = std::sync::atomic::AtomicUsize::new(0);
    let mut c: Callables<'static> = Callables {
        make,
        hrtb: first_static,
        action: Box::new(|| {
            CALLS.fetch_add(1, std::sync::atomic::Ordering::Relaxed);
        }),
        measure: Box::new(|| "four".len()),
        debug: &NUMBER,
    };
    let v: &Callables<'_> = c.transform();
    assert!(std::ptr::eq(v as *const _ as *const Callables<'static>, &c));
    (v.action)();
    assert_eq!(((v.make)(), (v.hrtb)("arg"), (v.measure)()), ("made", "hrtb", 4));
    assert_eq!(format!("{:?}", v.debug), "7");

    c.transform_mut(|c| {
        c.measure = Box::new(|| 10);
        c.debug = &"debug";
    });
    assert_eq!(((c.measure)(), format!("{:?}", c.debug)), (10, "\"debug\"".to_string()));

    let owned = c.transform_owned();
    (owned.action)();
    let back: Callables<'static> = unsafe { Callables::make(owned) };
    (back.action)();
    assert_eq!(CALLS.load(std::sync::atomic::Ordering::Relaxed), 3);
    assert_eq!(((back.make)(), (back.measure)()), ("made", 10));
}

fn check_token() {
    let mut t: Token<'static> = Token::Pair {
        left: "l",
        right: Box::new(Token::Bytes(b"b", 1)),
    };
    round_trip(&t);
    for other in [Token::Word("w"), Token::Number(-3), Token::End] {
        round_trip(&other);
        assert_eq!(other.transform(), &other);
    }
    assert_eq!(
        t.transform(),
        &Token::Pair {
            left: "l",
            right: Box::new(Token::Bytes(b"b", 1))
        }
    );
    t.transform_mut(|t| {
        if let Token::Pair { right, .. } = t {
            *t = std::mem::replace(&mut **right, Token::End);
        }
    });
    assert_eq!(t, Token::Bytes(b"b", 1));

    let local = String::from("local");
    let combined = with_local(t.clone(), &local);
    assert_eq!(
        combined,
        Token::Pair {
            left: "local",
            right: Box::new(Token::Bytes(b"b", 1))
        }
    );
    let back: Token<'static> = unsafe { Token::make(t.clone().transform_owned()) };
    assert_eq!(back, t);
}

fn check_generics() {
    // Defaults `K = u32`, `V = &'static str`.
    let mut k: Keyed<'static> = Keyed {
        key: 1,
        value: "v",
        name: "n",
        index: BTreeMap::from([(1, "one"), (2, "two")]),
    };
    round_trip(&k);
    let v: &Keyed<'_> = k.transform();
    assert_eq!((v.key, v.value, v.name, v.index[&2]), (1, "v", "n", "two"));
    k.transform_mut(|k| {
        k.name = k.index[&1];
        k.index.remove(&2);
        k.key = 9;
    });
    assert_eq!((k.key, k.name, k.index.len()), (9, "one", 1));
    let back: Keyed<'static> = unsafe { Keyed::make(k.clone().transform_owned()) };
    assert_eq!(back, k);

    // Explicit arguments.
    let s: Keyed<'static, String, Vec<u8>> = Keyed {
        key: "k".into(),
        value: vec![1],
        name: "s",
        index: BTreeMap::from([("k".to_string(), "kv")]),
    };
    round_trip(&s);
    assert_eq!(s.transform().index["k"], "kv");
    let owned: Keyed<'_, String, Vec<u8>> = s.clone().transform_owned();
    assert_eq!(owned.value, [1]);

    let mut r: Refs<'static, str> = Refs {
        first: Some("first"),
        all: &REFS,
    };
    round_trip(&r);
    assert_eq!((r.transform().first, r.transform().all), (Some("first"), &REFS[..]));
    r.transform_mut(|r| r.first = r.all.last().copied());
    assert_eq!(r.first, Some("r1"));
    let n: Refs<'static, u32> = Refs {
        first: Some(&NUMBER),
        all: &[],
    };
    round_trip(&n);
    assert_eq!(unsafe { Refs::make(n.clone().transform_owned()) }, n);
}

fn check_composite() {
    let mut c: Composite<'static> = Composite {
        leaves: leaves(),
        tokens: vec![Token::Word("w"), Token::End],
        keyed: None,
        refs: Refs {
            first: None,
            all: &REFS,
        },
    };
    round_trip(&c);
    let v = c.transform();
    assert_eq!((v.leaves.text, &v.tokens[0], v.refs.all[0]), ("text", &Token::Word("w"), "r0"));
    c.transform_mut(|c| {
        c.tokens.retain(|t| *t != Token::End);
        c.refs.first = Some(c.leaves.text);
        c.keyed = Some(Keyed {
            key: 5,
            value: "five",
            name: c.leaves.list[0],
            index: BTreeMap::new(),
        });
    });
    assert_eq!(
        (c.tokens.len(), c.refs.first, c.keyed.as_ref().map(|k| k.name)),
        (1, Some("text"), Some("l0"))
    );
    let back: Composite<'static> = unsafe { Composite::make(c.clone().transform_owned()) };
    assert_eq!(back, c);
}

fn check_macro_items() {
    let mut f: FromFragments<'static> = FromFragments {
        text: "t",
        list: vec![b"x"],
        pair: (Some("p"), 2),
        count: 3,
    };
    round_trip(&f);
    assert_eq!(
        f.transform(),
        &FromFragments {
            text: "t",
            list: vec![b"x"],
            pair: (Some("p"), 2),
            count: 3
        }
    );
    f.transform_mut(|f| {
        f.text = f.pair.0.take().unwrap();
        f.count += 1;
    });
    assert_eq!((f.text, f.pair.0, f.count), ("p", None, 4));
    assert_eq!(unsafe { FromFragments::make(f.clone().transform_owned()) }, f);

    let mut m: FromMacro<'static> = FromMacro::Text("m");
    round_trip(&m);
    round_trip(&FromMacro::Flag { on: true });
    assert_eq!(m.transform(), &FromMacro::Text("m"));
    m.transform_mut(|m| *m = FromMacro::Flag { on: false });
    assert_eq!(m, FromMacro::Flag { on: false });

    let mut t: MacroField<'static> = MacroField { text: "macro" };
    round_trip(&t);
    let local = String::from("local");
    let both: [&str; 2] = [t.transform().text, &local];
    assert_eq!(both, ["macro", "local"]);
    t.transform_mut(|t| t.text = &t.text[1..]);
    assert_eq!(t.text, "acro");
    assert_eq!(unsafe { MacroField::make(t.clone().transform_owned()) }, t);
}

fn main() {
    outputs_are_shortened();
    check_leaves();
    check_callables();
    check_token();
    check_generics();
    check_composite();
    check_macro_items();
}
