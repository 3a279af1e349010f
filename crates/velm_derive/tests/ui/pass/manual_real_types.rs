// `#[velm(prove_covariance_manually)]` for covariant types that name
// themselves, packed structs, types with a `Drop` impl and every shape of
// enum. The output is free of warnings.
#![deny(warnings)]
use std::marker::PhantomData;
use velm::Velmable;

fn round_trip<T>(value: &T)
where
    T: for<'a> Velmable<'a> + Clone + PartialEq + std::fmt::Debug,
{
    let view = value.transform();
    assert!(std::ptr::eq(view as *const _ as *const T, value));
    let back = unsafe { T::make(value.clone().transform_owned()) };
    assert_eq!(&back, value);
}

#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct List<'a> {
    text: &'a str,
    next: Option<Box<Self>>,
    marker: PhantomData<Self>,
    // The item at `'static` is the same type at both lifetimes.
    root: Option<Box<List<'static>>>,
}

// Fields are reached without references, which a packed struct forbids.
#[derive(Velmable, Clone, Copy)]
#[velm(prove_covariance_manually)]
#[repr(C, packed)]
struct Packed<'a> {
    flag: u8,
    text: &'a str,
    count: u64,
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Table<'a, T> {
    rows: Vec<(&'a str, T)>,
}

// The recursive field gets no where-clause predicate, which would require
// this very impl; its check in the body holds.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
enum Shape<'a, T> {
    Named { label: &'a str, size: u32 },
    Pair(T, Table<'a, T>),
    Nested(Vec<Shape<'a, T>>),
    Pinned(Vec<Shape<'static, T>>),
    Empty,
    Braces {},
    Parens(),
}

#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
enum Single<'a> {
    Only { text: &'a str, count: u8 },
}

#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Tuple<'a, T>(T, Option<&'a T>, u8)
where
    T: 'static;

pub trait Tr {
    type S;
}

impl<'x> Tr for WithProjection<'x> {
    type S = &'x str;
}

// A projection on `Self` that is covariant is checked like the field it is.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct WithProjection<'a> {
    text: &'a str,
    other: <Self as Tr>::S,
}

// Field names and types from `macro_rules!` fragments.
macro_rules! manual {
    ($name:ident<$lt:lifetime> { $($field:ident: $ty:ty),* $(,)? }) => {
        #[derive(Velmable, Debug, PartialEq, Clone)]
        #[velm(prove_covariance_manually)]
        struct $name<$lt> {
            $($field: $ty),*
        }
    };
}

manual!(Made<'a> { text: &'a str, count: u8 });

#[derive(Velmable, Debug, PartialEq)]
#[velm(prove_covariance_manually)]
struct Dropped<'a> {
    text: &'a str,
    log: std::rc::Rc<std::cell::RefCell<Vec<String>>>,
}

impl Drop for Dropped<'_> {
    fn drop(&mut self) {
        self.log.borrow_mut().push(self.text.to_owned());
    }
}

fn main() {
    let list = List {
        text: "a",
        next: Some(Box::new(List { text: "b", next: None, marker: PhantomData, root: None })),
        marker: PhantomData,
        root: None,
    };
    round_trip(&list);
    assert_eq!(list.transform().next.as_ref().map(|n| n.text), Some("b"));

    let mut packed: Packed<'static> = Packed { flag: 1, text: "p", count: 2 };
    let text = packed.transform().text;
    assert_eq!((text, { packed.count }), ("p", 2));
    packed.transform_mut(|p| p.count = 3);
    let back = unsafe { Packed::make(packed.transform_owned()) };
    assert_eq!(({ back.flag }, { back.count }), (1, 3));

    for s in [
        Shape::Named { label: "n", size: 1 },
        Shape::Pair(2u8, Table { rows: vec![("r", 3)] }),
        Shape::Nested(vec![Shape::Empty, Shape::Braces {}, Shape::Parens()]),
        Shape::Pinned(vec![Shape::Named { label: "p", size: 4 }]),
    ] {
        round_trip(&s);
    }
    round_trip(&Single::Only { text: "s", count: 4 });
    static FIVE: u16 = 5;
    round_trip(&Tuple(5u16, Some(&FIVE), 6));
    round_trip(&WithProjection { text: "t", other: "o" });
    round_trip(&Made { text: "m", count: 7 });

    let log = std::rc::Rc::new(std::cell::RefCell::new(Vec::new()));
    let d: Dropped<'static> = Dropped { text: "dropped", log: log.clone() };
    assert_eq!(d.transform().text, "dropped");
    let short = String::from("short");
    let mut moved = d.transform_owned();
    moved.text = &short;
    drop(moved);
    assert_eq!(*log.borrow(), ["short"]);
}
