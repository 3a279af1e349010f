//! `Velm`: views stay valid while the container moves, are dropped before
//! their owner (also on panics and errors), and shared owners are shared.
//! Written to be run under Miri and AddressSanitizer as well: a view that
//! outlived its data, or a move that invalidated its borrows, shows there.

use std::cell::RefCell;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::rc::Rc;
use std::sync::Arc;
use velm::{Owner, Velm, Velmable};

#[inline(never)]
fn pass<T>(value: T) -> T {
    value
}

/// Builds a view of every byte but the first, then moves the `Velm` by
/// value, through a growing `Vec` and into a `Box`, and reads the view.
fn moves_keep_the_view<O>(make: impl Fn() -> O)
where
    O: Owner,
    O::Target: AsRef<[u8]>,
{
    let new = || Velm::<&'static [u8], O>::new(make(), |data| &data.as_ref()[1..]);
    let expected = make().as_ref().to_vec();
    let mut many = vec![pass(new())];
    for _ in 0..5 {
        many.push(new());
    }
    let velm = Box::new(pass(many.swap_remove(0)));
    for velm in many.iter().chain([&*velm]) {
        assert_eq!(*velm.get(), &expected[1..]);
        let data = velm.owner().as_ref();
        assert_eq!(velm.get().as_ptr(), data[1..].as_ptr());
    }
    assert_eq!(pass(*velm).into_owner().as_ref(), &expected[..]);
}

#[test]
fn every_owner_keeps_its_data_in_place() {
    static BYTES: [u8; 4] = *b"stat";
    moves_keep_the_view(|| Box::new(*b"box!"));
    moves_keep_the_view(|| Box::<str>::from("boxed str"));
    moves_keep_the_view(|| Box::<[u8]>::from(&b"boxed bytes"[..]));
    moves_keep_the_view(|| String::from("string"));
    moves_keep_the_view(|| b"vector".to_vec());
    moves_keep_the_view(|| Rc::<str>::from("rc str"));
    moves_keep_the_view(|| Arc::<str>::from("arc str"));
    moves_keep_the_view(|| Arc::<[u8]>::from(&b"arc bytes"[..]));
    moves_keep_the_view(|| &BYTES);
    moves_keep_the_view(|| "static str");

    // One word each for the view and the owner: passed as a pair of
    // scalars, where the aliasing models look at the fields.
    let small = pass(Velm::<&'static u8, Box<u8>>::new(Box::new(7), |b| b));
    assert_eq!(**pass(&small).get(), 7);
    assert_eq!(*pass(small).into_owner(), 7);
}

thread_local! {
    static EVENTS: RefCell<Vec<String>> = const { RefCell::new(Vec::new()) };
}

fn log(event: String) {
    EVENTS.with(|events| events.borrow_mut().push(event));
}

fn take_log() -> Vec<String> {
    EVENTS.with(|events| events.take())
}

/// Owned data that logs its drop.
struct Text(String);

impl Drop for Text {
    fn drop(&mut self) {
        log(format!("owner {}", self.0));
    }
}

/// A view that reads the owner's data when dropped, so dropping it after
/// the owner is a use after free; and that may panic in its drop.
#[derive(Velmable)]
struct Probe<'a> {
    text: &'a str,
    panic_on_drop: bool,
}

impl Drop for Probe<'_> {
    fn drop(&mut self) {
        log(format!("view {}", self.text));
        if self.panic_on_drop {
            panic!("view drop");
        }
    }
}

type Probed = Velm<Probe<'static>, Box<Text>>;

fn probed(text: &str) -> Probed {
    Velm::new(Box::new(Text(text.to_owned())), |t| Probe {
        text: &t.0,
        panic_on_drop: false,
    })
}

/// A name, what to run, and the events it must log in order.
type DropCase = (&'static str, Box<dyn FnOnce()>, &'static [&'static str]);

#[test]
fn views_are_dropped_before_their_owner_once() {
    let cases: Vec<DropCase> = vec![
        (
            "drop",
            Box::new(|| drop(probed("a"))),
            &["view a", "owner a"],
        ),
        (
            "into_owner",
            Box::new(|| {
                let owner = probed("b").into_owner();
                log("returned".into());
                drop(owner);
            }),
            &["view b", "returned", "owner b"],
        ),
        (
            "map drops the old view in the closure",
            Box::new(|| {
                let velm: Velm<&'static str, _> = probed("c").map(|probe, _| {
                    let text = probe.text;
                    drop(probe);
                    log("mapped".into());
                    text
                });
                assert_eq!(*velm.get(), "c");
            }),
            &["view c", "mapped", "owner c"],
        ),
        (
            "try_map error",
            Box::new(|| {
                let err = probed("d")
                    .try_map::<&'static str, _, _>(|_, data| Err(data.0.len()))
                    .err();
                assert_eq!(err, Some(1));
            }),
            &["view d", "owner d"],
        ),
        (
            "try_new error",
            Box::new(|| {
                let made: Result<Probed, String> =
                    Velm::try_new(Box::new(Text("e".into())), |t| Err(t.0.clone()));
                assert_eq!(made.err().as_deref(), Some("e"));
            }),
            &["owner e"],
        ),
        (
            "panic in new",
            Box::new(|| {
                let made =
                    catch_unwind(|| Probed::new(Box::new(Text("f".into())), |_| panic!("parse")));
                assert!(made.is_err());
            }),
            &["owner f"],
        ),
        (
            "panic in map",
            Box::new(|| {
                let velm = probed("g");
                let mapped = catch_unwind(AssertUnwindSafe(|| {
                    velm.map::<&'static str, _>(|_, _| panic!("map"))
                }));
                assert!(mapped.is_err());
            }),
            &["view g", "owner g"],
        ),
        (
            "panic in the view's drop",
            Box::new(|| {
                let mut velm = probed("h");
                velm.with_mut(|p| p.panic_on_drop = true);
                assert!(catch_unwind(AssertUnwindSafe(|| drop(velm))).is_err());
            }),
            &["view h", "owner h"],
        ),
    ];
    for (name, run, expected) in cases {
        run();
        assert_eq!(take_log(), expected, "{name}");
    }
}

#[derive(Velmable, Debug, Clone, PartialEq)]
struct Fields<'a> {
    words: Vec<&'a str>,
    total: usize,
}

fn fields(text: &str) -> Fields<'_> {
    Fields {
        words: text.split(',').collect(),
        total: text.len(),
    }
}

#[test]
fn with_mut_and_map_keep_borrowing_from_the_owner() {
    let mut velm = Velm::<Fields<'static>, _>::new("a,bb,ccc".to_owned(), fields);
    assert_eq!(
        format!("{velm:?}"),
        r#"Velm(Fields { words: ["a", "bb", "ccc"], total: 8 })"#
    );

    // Rearranges what the view holds, writes a `'static` value, captures
    // local state and returns a value that borrows nothing.
    let mut seen = 0;
    let popped_len = velm.with_mut(|f| {
        seen = f.words.len();
        f.words.swap(0, 1);
        f.words.push("static");
        f.words.remove(1).len()
    });
    assert_eq!((seen, popped_len), (3, 1));
    assert_eq!(velm.get().words, ["bb", "ccc", "static"]);

    // A part of the view, then something parsed afresh from the data.
    let longest: Velm<&'static str, String> = velm.map(|f, _| f.words[1]);
    assert_eq!(*longest.get(), "ccc");
    let reparsed: Velm<Fields<'static>, String> = longest.map(|_, text| fields(text));
    assert_eq!(reparsed.get().words, ["a", "bb", "ccc"]);

    let parsed: Result<Velm<(u32, &'static str), String>, _> = reparsed.try_map(|f, text| {
        Ok::<_, std::num::ParseIntError>((f.words[1].len().try_into().unwrap(), &text[..1]))
    });
    assert_eq!(*parsed.unwrap().get(), (2, "a"));
}

#[test]
fn clones_share_the_data() {
    fn check<O: velm::CloneOwner<Target = str>>(owner: O) {
        let first: Velm<Fields<'static>, O> = Velm::new(owner, |t| fields(t));
        let second = first.clone();
        let addresses = |v: &Velm<Fields<'static>, O>| {
            v.get().words.iter().map(|w| w.as_ptr()).collect::<Vec<_>>()
        };
        assert_eq!(addresses(&first), addresses(&second));
        drop(first);
        // The clone's view is still valid with the original gone.
        assert_eq!(second.get().words, ["x", "yz"]);
    }
    let rc: Rc<str> = Rc::from("x,yz");
    check(rc.clone());
    assert_eq!(Rc::strong_count(&rc), 1);
    check(Arc::<str>::from("x,yz"));
    check("x,yz");
}

#[test]
fn arc_owned_views_cross_threads() {
    fn assert_send_sync<T: Send + Sync>(_: &T) {}
    let velm = Velm::<Fields<'static>, Arc<str>>::new(Arc::from("one,two,three"), fields);
    assert_send_sync(&velm);
    let workers: Vec<_> = (0..3)
        .map(|i| {
            let velm = velm.clone();
            std::thread::spawn(move || velm.get().words[i].len())
        })
        .collect();
    let lens: Vec<usize> = workers.into_iter().map(|w| w.join().unwrap()).collect();
    assert_eq!(lens, [3, 3, 5]);
    std::thread::scope(|s| {
        s.spawn(|| assert_eq!(velm.get().total, 13));
    });
}
