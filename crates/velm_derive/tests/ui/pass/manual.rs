// `#[velm(prove_covariance_manually)]`: the fields are checked one by one.
use std::marker::PhantomData;
use velm::Velmable;

#[derive(Velmable, Debug, PartialEq)]
struct Inner<'a> {
    text: &'a str,
}

#[derive(Velmable, Debug, PartialEq)]
#[velm(prove_covariance_manually)]
struct Outer<'a, T: 'static> {
    inner: Inner<'a>,
    list: Vec<Option<&'a str>>,
    tagged: (T, &'a [T]),
    count: u32,
    generic: T,
    marker: PhantomData<&'a T>,
}

#[derive(Velmable, Debug, PartialEq)]
#[velm(prove_covariance_manually)]
enum Either<'a, T> {
    Left(Inner<'a>, u8),
    Right { value: T, label: &'a str },
    Nothing,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Uninhabited<'a> {
    #[allow(dead_code)]
    Never(&'a str, std::convert::Infallible),
}

// Raw identifiers reach the patterns and the parameter list as written.
#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct RawNames<'r#a, r#T: ?Sized + 'static> {
    r#type: &'r#a r#T,
    r#match: u8,
}

fn main() {
    static NUMS: [u16; 2] = [1, 2];
    let mut o: Outer<'static, u16> = Outer {
        inner: Inner { text: "in" },
        list: vec![Some("x"), None],
        tagged: (3, &NUMS),
        count: 4,
        generic: 5,
        marker: PhantomData,
    };
    let view: &Outer<'_, u16> = o.transform();
    assert_eq!(
        (view.inner.text, view.tagged.1, view.count),
        ("in", &NUMS[..], 4)
    );
    o.transform_mut(|o| {
        o.list.retain(Option::is_some);
        o.inner.text = o.list[0].unwrap();
        o.count += 1;
    });
    assert_eq!((o.inner.text, o.list.len(), o.count), ("x", 1, 5));
    let moved = o.transform_owned();
    let back: Outer<'static, u16> = unsafe { Outer::make(moved) };
    assert_eq!(back.generic, 5);

    let mut e: Either<'static, String> = Either::Right {
        value: "v".into(),
        label: "l",
    };
    assert_eq!(
        e.transform(),
        &Either::Right {
            value: "v".into(),
            label: "l"
        }
    );
    e.transform_mut(|e| *e = Either::Left(Inner { text: "t" }, 1));
    assert_eq!(e, Either::Left(Inner { text: "t" }, 1));
    let n: Either<'static, u8> = Either::Nothing;
    assert_eq!(
        unsafe { Either::make(n.transform_owned()) },
        Either::<u8>::Nothing
    );

    fn is_velmable<T: for<'a> Velmable<'a>>() {}
    is_velmable::<Uninhabited<'static>>();

    let raw: RawNames<'static, str> = RawNames { r#type: "t", r#match: 1 };
    let view = raw.transform();
    assert_eq!((view.r#type, view.r#match), ("t", 1));
}
