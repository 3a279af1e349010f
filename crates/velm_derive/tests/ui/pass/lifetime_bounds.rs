// Bounds and where predicates that name the lifetime: each must hold for
// `Self` (at `'static`) and for `Output` (at the impl's lifetime). An
// outlives bound `'a` follows from the impl's `T: 'static` and is dropped; a
// trait bound naming `'a` holds at every lifetime (`for<'x> Tr<'x>`). Each
// type is derived in both one-lifetime forms and driven through the four
// functions, with the values that come out compared with those that went in.
use std::fmt::Debug;
use velm::Velmable;

include!("../support.rs");

trait Named<'a> {
    type Part;
    fn name(&self) -> &'a str;
}

// Implemented at every lifetime, as the impl's `for<'x> Named<'x>` asks.
impl<'x> Named<'x> for u32 {
    type Part = u8;
    fn name(&self) -> &'x str {
        "u32"
    }
}

// Every form once for each derive: `'a` on a parameter, with other bounds
// and in a where clause; a trait bound with the lifetime in its arguments,
// in `Fn` sugar, behind its own `for<..>`; a predicate on a projection and
// one whose bounded type names `'a`.
macro_rules! both_forms {
    ($($attr:meta)?; $Items:ident, $View:ident, $Keyed:ident, $Parsed:ident) => {
        #[derive(Velmable, Debug, PartialEq, Clone)]
        $(#[$attr])?
        struct $Items<'a, T: 'a> {
            items: &'a [T],
        }

        #[derive(Velmable, Debug, PartialEq, Clone)]
        $(#[$attr])?
        struct $View<'a, T>
        where
            T: Clone + 'a,
        {
            items: &'a [T],
            first: Option<&'a T>,
        }

        #[derive(Velmable, Debug, PartialEq, Clone)]
        $(#[$attr])?
        struct $Keyed<'a, T: Named<'a> + 'a + PartialEq<&'a str>> {
            key: T,
            label: &'a str,
        }

        #[derive(Velmable, Clone)]
        $(#[$attr])?
        struct $Parsed<'a, T: 'a, F: Fn(&'a str) -> usize, G: for<'g> Fn(&'g str, &'a str) -> bool>
        where
            <T as Named<'a>>::Part: Copy,
            &'a T: Debug,
            T: Named<'a>,
        {
            source: &'a str,
            value: T,
            measure: F,
            compare: G,
        }
    };
}

both_forms!(; Items, View, Keyed, Parsed);
both_forms!(velm(prove_covariance_manually); ManualItems, ManualView, ManualKeyed, ManualParsed);

trait Pick<'p> {}
impl<'p, T: ?Sized> Pick<'p> for T {}
trait Other<'o> {}
impl<'o, T: ?Sized> Other<'o> for T {}
trait Holds {
    type Assoc;
}
impl Holds for u32 {
    type Assoc = u8;
}
impl Holds for u8 {
    type Assoc = u8;
}
impl<'x> Named<'x> for u8 {
    type Part = &'x str;
    fn name(&self) -> &'x str {
        "u8"
    }
}

// Binders combined: a predicate whose bounded type names `'a` takes the
// `for<..>` of its bounds; a predicate with its own `for<..>` gets the fresh
// lifetime there; a parenthesized bound; associated type bounds, nested,
// with bindings whose trait's arguments name `'a` or that do not name it;
// `'x` already used in the item (the fresh lifetime becomes `'x1`); a bound
// that is only `'a` (the parameter keeps no `:`) and a predicate left empty
// (dropped).
macro_rules! binders {
    ($($attr:meta)?; $Binders:ident) => {
        #[derive(Velmable)]
        $(#[$attr])?
        struct $Binders<
            'a,
            T: 'a,
            U: (Pick<'a>) + 'a,
            V: Holds<Assoc: Pick<'a> + Named<'a, Part = &'a str> + Holds<Assoc: Holds<Assoc = u8> + Pick<'a>>>,
        >
        where
            &'a T: for<'c> Pick<'c> + Other<'a> + 'a,
            for<'y> &'y U: Pick<'a>,
            Box<dyn Fn(&'a str) + 'a>: for<'x> Pick<'x>,
            T: 'a + 'a,
        {
            t: &'a T,
            u: Option<&'a U>,
            v: V,
        }
    };
}

binders!(; Binders);
binders!(velm(prove_covariance_manually); ManualBinders);

// Bounds and a bounded type handed over by `macro_rules!` fragments, which
// arrive in invisible groups.
macro_rules! from_fragments {
    ($p:path, $l:lifetime, $t:ty) => {
        #[derive(Velmable)]
        struct Fragments<'a, T: $p + $l>(&'a T)
        where
            $t: $p + $l;

        #[derive(Velmable)]
        #[velm(prove_covariance_manually)]
        struct ManualFragments<'a, T: $p + $l>(&'a T)
        where
            $t: $p + $l;
    };
}

from_fragments!(Pick<'a>, 'a, &'a T);

// `String: PartialEq<&'x str>` at every `'x`.
#[derive(Debug, PartialEq, Clone)]
struct Key(String);

impl<'x> Named<'x> for Key {
    type Part = char;
    fn name(&self) -> &'x str {
        "key"
    }
}

impl<'x> PartialEq<&'x str> for Key {
    fn eq(&self, other: &&'x str) -> bool {
        self.0 == *other
    }
}

fn outputs_are_shortened<'s>() {
    output_is::<'s, Items<'static, u8>, Items<'s, u8>>();
    output_is::<'s, View<'static, u8>, View<'s, u8>>();
    output_is::<'s, Keyed<'static, Key>, Keyed<'s, Key>>();
    output_is::<'s, ManualItems<'static, u8>, ManualItems<'s, u8>>();
    output_is::<'s, ManualView<'static, u8>, ManualView<'s, u8>>();
    output_is::<'s, ManualKeyed<'static, Key>, ManualKeyed<'s, Key>>();
    output_is::<'s, Binders<'static, u8, u16, u32>, Binders<'s, u8, u16, u32>>();
    output_is::<'s, Fragments<'static, u8>, Fragments<'s, u8>>();
    output_is::<'s, ManualFragments<'static, u8>, ManualFragments<'s, u8>>();
    output_is::<'s, ManualBinders<'static, u8, u16, u32>, ManualBinders<'s, u8, u16, u32>>();
}

static NUMS: [u16; 3] = [1, 2, 3];

macro_rules! check_both {
    ($Items:ident, $View:ident, $Keyed:ident, $Parsed:ident) => {{
        let mut items: $Items<'static, u16> = $Items { items: &NUMS };
        round_trip(&items);
        assert_eq!(items.transform().items, [1, 2, 3]);
        items.transform_mut(|i| i.items = &i.items[1..]);
        assert_eq!(items.items, [2, 3]);
        let owned: $Items<'_, u16> = items.clone().transform_owned();
        assert_eq!(unsafe { $Items::make(owned) }, items);

        let mut view: $View<'static, u16> = $View { items: &NUMS, first: None };
        round_trip(&view);
        view.transform_mut(|v| v.first = v.items.last());
        assert_eq!(view.first, Some(&3));
        let local = [7u16];
        let shortened: $View<'_, u16> = $View { items: &local, ..view.clone().transform_owned() };
        assert_eq!((shortened.items, shortened.first), (&[7][..], Some(&3)));
        assert_eq!(unsafe { $View::make(view.clone().transform_owned()) }, view);

        let mut keyed: $Keyed<'static, Key> = $Keyed { key: Key("k".into()), label: "k" };
        round_trip(&keyed);
        let v = keyed.transform();
        assert!(v.key == v.label);
        assert_eq!(v.key.name(), "key");
        keyed.transform_mut(|k| k.label = "other");
        assert!(keyed.key != keyed.label);
        assert_eq!(unsafe { $Keyed::make(keyed.clone().transform_owned()) }, keyed);

        fn len(s: &str) -> usize {
            s.len()
        }
        fn same(a: &str, b: &str) -> bool {
            a == b
        }
        // The bounds hold at every lifetime only for functions that take any
        // borrow: `fn(&'static str)` would not take the shortened `source`.
        let mut parsed: $Parsed<'static, u32, fn(&str) -> usize, fn(&str, &str) -> bool> =
            $Parsed { source: "source", value: 3, measure: len, compare: same };
        let v = parsed.transform();
        assert_eq!(((v.measure)(v.source), (v.compare)("source", v.source), v.value.name()), (6, true, "u32"));
        parsed.transform_mut(|p| {
            p.source = "src";
            p.value = 4;
        });
        assert_eq!(((parsed.measure)(parsed.source), parsed.value), (3, 4));
        let owned = parsed.clone().transform_owned();
        let back = unsafe { $Parsed::make(owned) };
        assert_eq!((back.source, back.value, (back.compare)("src", back.source)), ("src", 4, true));
    }};
}

fn main() {
    outputs_are_shortened();
    check_both!(Items, View, Keyed, Parsed);
    check_both!(ManualItems, ManualView, ManualKeyed, ManualParsed);
}
