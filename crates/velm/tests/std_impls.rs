//! The impls for standard types: each conversion keeps the value (and, for
//! views, its address), and `transform_mut` writes through to the original.

use std::borrow::Cow;
use std::cell::{Cell, RefCell};
use std::cmp::Reverse;
use std::collections::{BTreeMap, BTreeSet, BinaryHeap, LinkedList, VecDeque};
use std::fmt::Debug;
use std::marker::PhantomData;
use std::net::{Ipv4Addr, SocketAddr};
use std::num::{NonZeroU32, Wrapping};
use std::ops::Bound;
use std::rc::Rc;
use std::sync::{Arc, OnceLock};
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
    // SAFETY: `owned` came out of `transform_owned` of a `'static` value.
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
    check(NonZeroU32::MIN, NonZeroU32::MAX);
    check(Ipv4Addr::LOCALHOST, Ipv4Addr::UNSPECIFIED);
    check(
        SocketAddr::from(([1, 2, 3, 4], 5)),
        SocketAddr::from(([0; 16], 0)),
    );
    check(.., ..);
    check(Cell::new(1u8), Cell::new(2));
    check(RefCell::new(String::from("a")), RefCell::new(String::new()));
    check(Rc::<str>::from("rc"), Rc::from(""));
    check(Arc::<str>::from("arc"), Arc::from(""));
    check(std::ffi::CString::new("c").unwrap(), Default::default());
    #[cfg(feature = "std")]
    {
        check(std::ffi::OsString::from("os"), Default::default());
        check(std::path::PathBuf::from("/a/b"), Default::default());
    }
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
    check(Reverse("r"), Reverse("s"));
    check(Wrapping(("w", 1u8)), Wrapping(("x", 2)));
    check(Bound::Included("b"), Bound::Unbounded);
    check("a".."b", "c".."d");
    check("a"..="b", "c"..="d");
    check(("v", 2usize..5), ("w", 0..0));
}

#[test]
fn shared_and_collected_containers_map_their_elements() {
    let shared = Rc::new("shared");
    check(Rc::clone(&shared), Rc::new("other"));
    assert_eq!((*shared, Rc::strong_count(&shared)), ("shared", 1));
    check(Arc::new(Some("arc")), Arc::new(None));
    check(Rc::<[&str]>::from(["a", "b"]), Rc::from([]));
    check(Arc::<[&str]>::from(["a"]), Arc::from(["b", "c"]));
    check(
        BTreeMap::from([("k", vec!["v"]), ("l", vec![])]),
        BTreeMap::new(),
    );
    check(BTreeSet::from(["b", "a"]), BTreeSet::from(["c"]));
    check(VecDeque::from(["front", "back"]), VecDeque::new());
    check(BinaryHeap::from(["low", "top"]), BinaryHeap::from(["one"]));
    check(LinkedList::from(["a", "b"]), LinkedList::new());
    // One entry each: two maps with the same entries may list them in
    // different orders.
    #[cfg(feature = "std")]
    {
        use std::collections::{HashMap, HashSet};
        check(HashMap::from([("k", "v")]), HashMap::new());
        check(HashSet::from([("a", 1u8)]), HashSet::from([("b", 2)]));
    }
}

/// An iterator keeps its position through each conversion and goes on
/// from there (compared through `Debug`, as the item types differ in
/// lifetimes).
fn check_iter<I>(mut iter: I, changed: I)
where
    I: for<'a> Velmable<'a> + Iterator + Clone + Debug,
    for<'a> <I as Velmable<'a>>::Output: Iterator<Item: Debug> + Debug,
    I::Item: Debug,
{
    fn items(iter: impl Iterator<Item: Debug>) -> String {
        format!("{:?}", iter.collect::<Vec<_>>())
    }
    assert!(iter.next().is_some(), "no items in {iter:?}");
    assert_eq!(items(iter.clone().transform_owned()), items(iter.clone()));
    assert_eq!(
        items(changed.clone().transform_owned()),
        items(changed.clone())
    );
    check(iter, changed);
}

#[test]
fn iterators_keep_their_place() {
    static WORDS: [&str; 3] = ["one", "two", "three"];
    check_iter("héllo".chars(), "x".chars());
    check_iter("héllo".char_indices(), "".char_indices());
    check_iter("bytes".bytes(), "b".bytes());
    check_iter(
        " a  b c ".split_ascii_whitespace(),
        "d".split_ascii_whitespace(),
    );
    check_iter(WORDS.iter(), WORDS[1..].iter());
    check_iter(WORDS.chunks(2), WORDS.chunks(1));
    check_iter(WORDS.windows(2), WORDS[..0].windows(1));
    check_iter(
        WORDS.iter().copied().enumerate().skip(1),
        WORDS.iter().copied().enumerate().skip(2),
    );
    check_iter(
        "ab".chars().zip(WORDS.iter()),
        "".chars().zip(WORDS[1..].iter()),
    );
    check_iter(
        "ab".chars().chain("cd".chars()).rev(),
        "e".chars().chain("".chars()).rev(),
    );
    // The closure is a `fn` pointer that accepts `&str` of any lifetime, so
    // the adaptor is an iterator at the shorter lifetime too.
    let len: fn(&&str) -> usize = |word| word.len();
    check_iter(WORDS.iter().map(len), WORDS[2..].iter().map(len));
    let long: fn(&&&str) -> bool = |word| word.len() > 3;
    check_iter(
        WORDS.iter().filter(long).cycle().take(3),
        WORDS.iter().filter(long).cycle().take(1),
    );
    check_iter(vec!["a", "b"].into_iter(), vec![].into_iter());
    check_iter(Some("opt").into_iter(), None.into_iter());
    check_iter(["x", "y"].into_iter(), ["z", "w"].into_iter());
    // Iterators borrowing a collection are taken at 'static, as a view
    // would hold them: the collections live in statics.
    static MAP: OnceLock<BTreeMap<&str, u8>> = OnceLock::new();
    let map = MAP.get_or_init(|| BTreeMap::from([("k", 1u8), ("l", 2)]));
    let mut later = map.iter();
    later.next();
    check_iter(map.iter(), later);
    check_iter(map.range(.."l"), map.range("l"..));
    check_iter(map.values(), map.values());
    #[cfg(feature = "std")]
    {
        use std::collections::HashMap;
        static MAP: OnceLock<HashMap<&str, u8>> = OnceLock::new();
        let map = MAP.get_or_init(|| HashMap::from([("k", 1)]));
        check_iter(map.iter(), map.iter());
        check_iter(map.keys(), map.keys());
    }
}

#[test]
fn mutable_references_shorten_the_outer_lifetime() {
    // The referent keeps its type (`&'static str` here) and is written
    // through; a callback may move the reference out and put back a
    // reborrow of part of it.
    let raw = Box::into_raw(Box::new(["a", "b", "c"]));
    // SAFETY: the allocation is freed below, after the last use of every
    // reference made from it.
    let mut slot: &'static mut [&'static str] = unsafe { &mut *raw };
    slot.transform_mut(|s| {
        let whole = std::mem::take(s);
        whole[2] = "z";
        *s = &mut whole[1..];
    });
    assert_eq!(slot, ["b", "z"]);
    let short: &mut [&'static str] = slot.transform_owned();
    short[0] = "y";
    // SAFETY: `short` came out of `transform_owned` of a reference valid
    // until the allocation is freed, which is after the last use of `back`.
    let back: &'static mut [&'static str] = unsafe { Velmable::make(short) };
    assert_eq!(back, ["y", "z"]);
    // SAFETY: from `Box::into_raw`; no reference to it is used again.
    drop(unsafe { Box::from_raw(raw) });

    let mut items = [1u8, 2, 3];
    let iter: std::slice::IterMut<'_, u8> = items.iter_mut();
    // SAFETY: only the lifetime changes, and the iterator is dropped before
    // `items` is used again.
    let mut iter: std::slice::IterMut<'static, u8> = unsafe { std::mem::transmute(iter) };
    iter.next();
    iter.transform_mut(|rest| *rest.next().unwrap() = 9);
    drop(iter);
    assert_eq!(items, [1, 9, 3]);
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
