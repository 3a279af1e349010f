// `#[velm(prove_covariance_manually)]`: the compiler checks each field on its
// own (fields with the lifetime implement `Velmable` at `'static`, the others
// are `'static`), and generic fields add their requirement to the impl's
// where clause. Each type is driven through all four functions and the
// values that come out are compared with the values that went in.
use std::fmt::Debug;
use velm::Velmable;

include!("../support.rs");

// Derived with the compiler-checked impl, used below as a field type.
#[derive(Velmable, Debug, PartialEq, Clone)]
struct Table<'a, T> {
    rows: Vec<(&'a str, T)>,
    title: Option<&'a str>,
}

// Fields with the lifetime (`&'a str`, `Table<'a, T>`), without it (`u32`),
// and of a bare `T`; a unit variant.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
enum Shape<'a, T> {
    Named { label: &'a str, size: u32 },
    Pair(T, Table<'a, T>),
    Empty,
}

// Named fields, among them generic ones whose requirement goes into the
// where clause: `Option<&'a T>`, `Box<Table<'a, T>>`, and a manual type.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Record<'a, T: Clone + 'static> {
    name: &'a str,
    count: u32,
    value: T,
    maybe: Option<&'a T>,
    table: Box<Table<'a, T>>,
    shapes: Vec<Shape<'a, T>>,
    bytes: [&'a [u8]; 2],
}

// A tuple struct with a where clause.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Tagged<'a, T>(&'a str, T, Option<Record<'a, T>>)
where
    T: Clone + Debug + 'static;

// A unit struct has no lifetime to shorten and gets the impl of
// lifetime-free types.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Unit;

// A field whose type is `Vec<(&'a str, T)>` requires `T` to be its own
// `Output`, so this impl holds only for lifetime-free `T`.
#[derive(Velmable, Debug, PartialEq, Clone)]
#[velm(prove_covariance_manually)]
struct Rows<'a, T> {
    rows: Vec<(&'a str, T)>,
}

fn outputs_are_shortened<'s>() {
    output_is::<'s, Shape<'static, u8>, Shape<'s, u8>>();
    output_is::<'s, Shape<'static, &'static str>, Shape<'s, &'static str>>();
    output_is::<'s, Record<'static, String>, Record<'s, String>>();
    output_is::<'s, Tagged<'static, u16>, Tagged<'s, u16>>();
    output_is::<'s, Rows<'static, char>, Rows<'s, char>>();
    output_is::<'s, Unit, Unit>();
}

static NUM: u16 = 42;

fn table() -> Table<'static, u16> {
    Table {
        rows: vec![("r0", 0), ("r1", 1)],
        title: Some("table"),
    }
}

fn record() -> Record<'static, u16> {
    Record {
        name: "record",
        count: 3,
        value: 7,
        maybe: Some(&NUM),
        table: Box::new(table()),
        shapes: vec![Shape::Empty, Shape::Named { label: "n", size: 1 }],
        bytes: [b"b0", b"b1"],
    }
}

// The view of a `'static` value mixes with values that borrow locals.
fn label_or<'s>(x: &'s Shape<'static, u16>, local: &'s str) -> &'s str {
    match x.transform() {
        Shape::Named { label, .. } => label,
        _ => local,
    }
}

fn with_local<'s>(x: Shape<'static, u16>, local: &'s str) -> Vec<Shape<'s, u16>> {
    vec![x.transform_owned(), Shape::Named { label: local, size: 0 }]
}

fn check_shape() {
    for s in [
        Shape::Named { label: "l", size: 2 },
        Shape::Pair(5u16, table()),
        Shape::Empty,
    ] {
        round_trip(&s);
        assert_eq!(s.transform(), &s.clone());
    }

    let mut s: Shape<'static, u16> = Shape::Pair(5, table());
    let v: &Shape<'_, u16> = s.transform();
    match v {
        Shape::Pair(n, t) => assert_eq!((*n, t.rows[1], t.title), (5, ("r1", 1), Some("table"))),
        other => panic!("unexpected {other:?}"),
    }
    s.transform_mut(|s| {
        if let Shape::Pair(n, t) = s {
            *s = Shape::Named {
                label: t.rows[0].0,
                size: u32::from(*n),
            };
        }
    });
    assert_eq!(s, Shape::Named { label: "r0", size: 5 });

    let local = String::from("local");
    assert_eq!(label_or(&s, &local), "r0");
    assert_eq!(label_or(&Shape::Empty, &local), "local");
    let both = with_local(s.clone(), &local);
    assert_eq!(
        both,
        [
            Shape::Named { label: "r0", size: 5 },
            Shape::Named { label: "local", size: 0 }
        ]
    );

    let owned: Shape<'_, u16> = s.clone().transform_owned();
    let back: Shape<'static, u16> = unsafe { Shape::make(owned) };
    assert_eq!(back, s);

    // `T` itself holds a 'static borrow; it is kept as it is.
    let t: Shape<'static, &'static str> = Shape::Pair(
        "t",
        Table {
            rows: vec![("k", "v")],
            title: None,
        },
    );
    round_trip(&t);
    let v: &Shape<'_, &'static str> = t.transform();
    assert!(matches!(v, Shape::Pair("t", table) if table.rows == [("k", "v")]));
}

fn check_record() {
    let mut r = record();
    round_trip(&r);
    let v: &Record<'_, u16> = r.transform();
    assert_eq!(
        (v.name, v.count, v.value, v.maybe, v.table.title, v.bytes),
        ("record", 3, 7, Some(&42), Some("table"), [&b"b0"[..], &b"b1"[..]])
    );
    assert_eq!(v.shapes[1], Shape::Named { label: "n", size: 1 });

    r.transform_mut(|r| {
        r.name = r.table.rows[1].0;
        r.count += 1;
        r.maybe = None;
        r.table.rows.clear();
        r.shapes.push(Shape::Pair(9, Table { rows: vec![], title: Some("static") }));
        r.bytes.reverse();
    });
    assert_eq!(
        (r.name, r.count, r.maybe, r.table.rows.len(), r.shapes.len(), r.bytes[0]),
        ("r1", 4, None, 0, 3, &b"b1"[..])
    );

    let owned = r.clone().transform_owned();
    assert_eq!(owned.name, "r1");
    let back: Record<'static, u16> = unsafe { Record::make(owned) };
    assert_eq!(back, r);

    let s: Record<'static, String> = Record {
        name: "s",
        count: 0,
        value: "owned".into(),
        maybe: None,
        table: Box::new(Table {
            rows: vec![("a", "b".into())],
            title: None,
        }),
        shapes: vec![],
        bytes: [b"", b"x"],
    };
    round_trip(&s);
    assert_eq!(s.transform().table.rows[0].1, "b");
}

fn check_tagged() {
    let mut t: Tagged<'static, u16> = Tagged("tag", 1, Some(record()));
    round_trip(&t);
    let v = t.transform();
    assert_eq!((v.0, v.1, v.2.as_ref().map(|r| r.name)), ("tag", 1, Some("record")));
    t.transform_mut(|t| {
        t.0 = t.2.take().unwrap().name;
        t.1 = 2;
    });
    assert_eq!(t, Tagged("record", 2, None));
    let back: Tagged<'static, u16> = unsafe { Tagged::make(t.clone().transform_owned()) };
    assert_eq!(back, t);
}

fn check_unit_and_rows() {
    let mut u = Unit;
    round_trip(&u);
    assert_eq!(u.transform(), &Unit);
    u.transform_mut(|u| *u = Unit);
    assert_eq!(unsafe { Unit::make(u.transform_owned()) }, Unit);

    let mut rows: Rows<'static, char> = Rows {
        rows: vec![("a", 'a'), ("b", 'b')],
    };
    round_trip(&rows);
    assert_eq!(rows.transform().rows[1], ("b", 'b'));
    rows.transform_mut(|r| r.rows.retain(|(_, c)| *c == 'b'));
    assert_eq!(rows.rows, [("b", 'b')]);
    let back: Rows<'static, char> = unsafe { Rows::make(rows.clone().transform_owned()) };
    assert_eq!(back, rows);
}

fn main() {
    outputs_are_shortened();
    check_shape();
    check_record();
    check_tagged();
    check_unit_and_rows();
}
