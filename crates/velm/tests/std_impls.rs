//! The impls for standard types: each conversion keeps the value (and, for
//! views, its address), and `transform_mut` writes through to the original.

use std::borrow::Cow;
use std::fmt::Debug;
use std::marker::PhantomData;
use velm::Velmable;

/// Runs every conversion on `value`, compares through `Debug` (the output
/// type differs from the input only in lifetimes), and lets `transform_mut`
/// turn the value into `changed`.
fn check<T>(mut value: T, changed: T)
where
    T: for<'a> Velmable<'a> + Clone + Debug,
    for<'a> <T as Velmable<'a>>::Output: Debug,
{
    let text = format!("{value:?}");
    let view = value.transform();
    assert_eq!(format!("{view:?}"), text);
    assert_eq!(
        view as *const _ as *const (),
        &value as *const T as *const ()
    );

    let owned = value.clone().transform_owned();
    assert_eq!(format!("{owned:?}"), text);
    let back: T = unsafe { T::make(owned) };
    assert_eq!(format!("{back:?}"), text);

    let changed_text = format!("{changed:?}");
    // Writes a value made at 'static, as a callback may.
    value.transform_mut(move |out| *out = changed.transform_owned());
    assert_eq!(format!("{value:?}"), changed_text);
}

#[test]
fn lifetime_free_types_are_their_own_output() {
    check(7u8, 8);
    check(-1i128, 2);
    check('x', 'y');
    check(1.5f64, 2.5);
    check((), ());
    check(String::from("a"), String::from("b"));
    check(Box::<str>::from("boxed"), Box::from("other"));
    check(std::time::Duration::from_secs(1), std::time::Duration::ZERO);
}

#[test]
fn references_and_cows_shorten_their_lifetime() {
    static SLICE: [u16; 3] = [1, 2, 3];
    check("static str", "other");
    check(&SLICE[..], &SLICE[1..]);
    check(Cow::Borrowed("b"), Cow::Owned(String::from("o")));
    check(Cow::<[u8]>::Owned(vec![1, 2]), Cow::Borrowed(&[3][..]));
}

#[test]
fn containers_map_their_elements() {
    check(Some("x"), None);
    check(Ok::<&str, u8>("ok"), Err(1));
    check(Box::new("boxed"), Box::new("other"));
    check(Box::<[&str]>::from(["a", "b"]), Box::from([]));
    check(vec!["a", "b", "c"], vec![]);
    check(Vec::<&str>::with_capacity(16), vec!["filled"]);
    check(["a", "b"], ["c", "d"]);
    check([0u8; 0], []);
    check(PhantomData::<&str>, PhantomData);
    check(("a", 1u8, Some("c")), ("d", 2, None));
    check(
        ("a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"),
        Default::default(),
    );
    check(
        vec![Some(vec![Box::new(("deep", Cow::Borrowed("cow")))])],
        vec![None],
    );
}

#[test]
fn views_borrow_for_the_shorter_lifetime() {
    fn first_word<'a>(words: &'a Vec<&'static str>, _other: &'a str) -> &'a str {
        let view: &'a Vec<&'a str> = words.transform();
        view[0]
    }
    let words = vec!["one", "two"];
    let local = String::from("local");
    assert_eq!(first_word(&words, &local), "one");
}
