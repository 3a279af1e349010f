//! The std impls where users meet them: as fields of a derived type in the
//! field-by-field form, and as views of a `Velm`.

use std::collections::{BTreeMap, HashMap, HashSet, VecDeque};
use std::ops::Range;
use std::rc::Rc;
use velm::{Velm, Velmable};

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Index<'a> {
    counts: HashMap<&'a str, usize>,
    lines: BTreeMap<usize, Vec<&'a str>>,
    recent: VecDeque<Option<&'a str>>,
    seen: HashSet<&'a str>,
    source: Rc<str>,
    span: Range<usize>,
}

fn index(text: &str, source: Rc<str>) -> Index<'_> {
    let mut counts = HashMap::new();
    let mut lines = BTreeMap::<usize, Vec<&str>>::new();
    for (n, line) in text.lines().enumerate() {
        for word in line.split_whitespace() {
            *counts.entry(word).or_default() += 1;
            lines.entry(n).or_default().push(word);
        }
    }
    let recent = text.split_whitespace().rev().take(2).map(Some).collect();
    let seen = counts.keys().copied().collect();
    Index {
        counts,
        lines,
        recent,
        seen,
        source,
        span: 0..text.len(),
    }
}

#[test]
fn derived_fields_of_std_types() {
    let source: Rc<str> = Rc::from("inline");
    let velm = Velm::<Index<'static>, String>::new("a b\nb c b".into(), |text| {
        index(text, Rc::clone(&source))
    });
    let view = velm.get();
    assert_eq!(view.counts["b"], 3);
    assert_eq!(view.lines[&1], ["b", "c", "b"]);
    assert_eq!(view.recent, [Some("b"), Some("c")]);
    assert!(view.seen.contains("a") && !view.seen.contains("d"));
    assert_eq!((&*view.source, view.span.clone()), ("inline", 0..9));
    // Every word borrows from the owner's text.
    let text = velm.owner().as_bytes().as_ptr_range();
    assert!(view.counts.keys().all(|w| text.contains(&w.as_ptr())));
}

/// A mutable borrow and an iterator as fields, in both forms of the
/// derive: the compiler's own check and the field-by-field one.
#[derive(Velmable)]
struct Cursor<'a> {
    pos: &'a mut usize,
    rest: std::str::Chars<'a>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct CursorByField<'a> {
    pos: &'a mut usize,
    rest: std::str::Chars<'a>,
}

#[test]
fn mutable_borrows_and_iterators_as_fields() {
    fn step<'a>(c: &mut CursorByField<'a>) -> Option<char> {
        *c.pos += 1;
        c.rest.next()
    }
    let raw = Box::into_raw(Box::new(0));
    // SAFETY: freed at the end, after the last use of the reference.
    let mut cursor: Cursor<'static> = Cursor {
        pos: unsafe { &mut *raw },
        rest: "xyz".chars(),
    };
    cursor.transform_mut(|c| {
        *c.pos += 1;
        c.rest.next();
    });
    assert_eq!((*cursor.pos, cursor.rest.as_str()), (1, "yz"));

    let Cursor { pos, rest } = cursor;
    let mut by_field = CursorByField { pos, rest };
    by_field.transform_mut(|c| assert_eq!(step(c), Some('y')));
    let short: CursorByField<'_> = by_field.transform_owned();
    assert_eq!((*short.pos, short.rest.as_str()), (2, "z"));
    // SAFETY: from `Box::into_raw`; the reference is not used again.
    drop(unsafe { Box::from_raw(raw) });
}

#[test]
fn std_types_as_views() {
    let counts =
        Velm::<HashMap<&'static str, usize>, String>::new("to be or not to be".into(), |t| {
            let mut counts = HashMap::new();
            t.split(' ')
                .for_each(|w| *counts.entry(w).or_insert(0) += 1);
            counts
        });
    assert_eq!((counts.get()["to"], counts.get()["or"]), (2, 1));

    let key = Velm::<(&'static str, Range<usize>), Box<str>>::new("key=value".into(), |t| {
        let at = t.find('=').unwrap();
        (&t[..at], at + 1..t.len())
    });
    let (name, value) = key.get();
    assert_eq!((*name, &key.owner()[value.clone()]), ("key", "value"));

    // An iterator kept next to its text, advanced in place.
    let mut words =
        Velm::<std::str::SplitAsciiWhitespace<'static>, String>::new("one two three".into(), |t| {
            t.split_ascii_whitespace()
        });
    assert_eq!(words.with_mut(|w| w.next().map(str::len)), Some(3));
    assert_eq!(words.get().clone().collect::<Vec<_>>(), ["two", "three"]);
    let rest: Velm<Vec<&str>, _> = words.map(|w, _| w.collect());
    assert_eq!(rest.get(), &["two", "three"]);
}
