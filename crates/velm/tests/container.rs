//! `Velm`: views stay valid while the container moves, are dropped before
//! their owner (also on panics and errors), and shared owners are shared.
//! Written to be run under Miri and AddressSanitizer as well: a view that
//! outlived its data, or a move that invalidated its borrows, shows there.

use std::borrow::Cow;
use std::cell::RefCell;
use std::collections::{BTreeMap, HashSet};
use std::hash::{BuildHasher, RandomState};
use std::marker::PhantomPinned;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;
use velm::{ErasedArc, ErasedRc, Owner, Velm, Velmable};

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
    moves_keep_the_view(|| Box::pin(*b"pinned box"));
    moves_keep_the_view(|| Pin::new(Rc::<str>::from("pinned rc")));
    moves_keep_the_view(|| Arc::pin(*b"pinned arc"));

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
#[derive(Velmable, Default)]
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
            "map_in_place drops the old view in the closure",
            Box::new(|| {
                let mut velm = probed("i");
                velm.map_in_place(|probe, data| {
                    drop(probe);
                    Probe {
                        text: &data.0,
                        panic_on_drop: false,
                    }
                });
                log("mapped".into());
            }),
            // The old view, the default that stood in, then the new view.
            &["view i", "view ", "mapped", "view i", "owner i"],
        ),
        (
            "panic in map_in_place leaves the default",
            Box::new(|| {
                let mut velm = probed("j");
                let mapped = catch_unwind(AssertUnwindSafe(|| {
                    velm.map_in_place(|_, _| panic!("map"));
                }));
                assert!(mapped.is_err());
                assert_eq!(velm.get().text, "");
                log("caught".into());
            }),
            &["view j", "caught", "view ", "owner j"],
        ),
        (
            "panic in with_mut_and_data keeps what the closure wrote",
            Box::new(|| {
                let mut velm =
                    Velm::<Probe<'static>, _>::new(Box::new(Text("kl".into())), |t| Probe {
                        text: &t.0,
                        panic_on_drop: false,
                    });
                let changed = catch_unwind(AssertUnwindSafe(|| {
                    velm.with_mut_and_data(|probe, data| {
                        probe.text = &data.0[1..];
                        panic!("change");
                    })
                }));
                assert!(changed.is_err());
            }),
            &["view l", "owner kl"],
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

#[derive(Velmable, Debug, Clone, PartialEq, Default)]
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

#[test]
fn with_mut_and_data_reslices_in_place() {
    let mut velm = Velm::<Fields<'static>, _>::new(Box::<str>::from("a,bb,ccc"), fields);
    velm.with_mut_and_data(|f, text| {
        f.words = text[2..].split(',').collect();
        f.words.push(&text[..1]);
        f.total = text.len();
    });
    let velm = pass(velm);
    assert_eq!(velm.get().words, ["bb", "ccc", "a"]);
    assert_eq!(velm.get().words[0].as_ptr(), velm.owner()[2..].as_ptr());

    let mut word = Velm::<&'static str, String>::new("hello world".into(), |t| &t[..5]);
    let len = word.with_mut_and_data(|word, text| {
        *word = &text[6..];
        text.len()
    });
    assert_eq!((*pass(word).get(), len), ("world", 11));
}

#[test]
fn map_in_place_replaces_views_in_a_collection() {
    let mut docs: Vec<Velm<Fields<'static>, Arc<str>>> = ["a,b", "cc,d,e"]
        .into_iter()
        .map(|text| Velm::<Fields<'static>, _>::new(Arc::from(text), fields))
        .collect();
    for doc in &mut docs {
        doc.map_in_place(|mut f, text| {
            f.words.retain(|w| w.len() == 1);
            f.words.insert(0, &text[text.len() - 1..]);
            f
        });
    }
    let words: Vec<_> = docs.iter().map(|d| d.get().words.clone()).collect();
    assert_eq!(words, [vec!["b", "a", "b"], vec!["e", "d", "e"]]);
}

/// A record whose text may borrow from its owner or be its own.
#[derive(Velmable, Debug, Clone, PartialEq, Eq, PartialOrd, Ord, Hash)]
struct Name<'a> {
    first: Cow<'a, str>,
    rank: u32,
}

fn name(text: &str) -> Name<'_> {
    let (first, rank) = text.split_once(':').unwrap();
    Name {
        first: Cow::Borrowed(first),
        rank: rank.parse().unwrap(),
    }
}

#[test]
fn views_compare_hash_and_show_whatever_owns_their_data() {
    type Parsed = Velm<Name<'static>, Arc<str>>;
    let built = |first: &str, rank| {
        Parsed::from_view(Name {
            first: Cow::Owned(first.to_owned()),
            rank,
        })
    };
    let parsed = |text: &str| Parsed::new(Arc::from(text), name);
    // Views owning their data sit next to borrowed ones.
    let mut names = [
        parsed("ada:2"),
        built("bo", 1),
        parsed("bo:1"),
        built("ada", 1),
    ];
    names.sort();
    let shown: Vec<_> = names
        .iter()
        .map(|n| format!("{}:{}", n.get().first, n.get().rank))
        .collect();
    assert_eq!(shown, ["ada:1", "ada:2", "bo:1", "bo:1"]);
    assert!(names[2] == names[3] && names[0] < names[1]);

    // Equal views hash alike, as the views themselves do, so a set keeps
    // one of them.
    let hasher = RandomState::new();
    assert_eq!(hasher.hash_one(&names[2]), hasher.hash_one(names[3].get()));
    let set: HashSet<Parsed> = names.iter().cloned().collect();
    assert_eq!(set.len(), 3);
    assert!(set.contains(&built("ada", 2)));

    // Owners of different types compare through their views.
    let text = "bo:1".to_owned();
    let boxed = Velm::<Name<'static>, Box<str>>::new(text.clone().into(), name);
    assert_eq!(names[2], boxed);
    assert!(boxed == names[2] && boxed > names[1]);
    let keyed: BTreeMap<_, _> = [(boxed, "box")].into_iter().collect();
    assert_eq!(keyed.keys().next().unwrap().get().first, "bo");

    let word = Velm::<&'static str, String>::new("display me".into(), |t| &t[8..]);
    assert_eq!(format!("[{word:>4}]"), "[  me]");
}

#[test]
fn erased_owners_hold_different_data_in_one_collection() {
    let text =
        Velm::<&'static [u8], Rc<String>>::new(Rc::new("text".into()), |t| &t.as_bytes()[1..]);
    let bytes = Velm::<&'static [u8], Rc<Vec<u8>>>::new(Rc::new(vec![1, 2, 3]), |b| &b[..2]);
    let shared = Rc::clone(bytes.owner());
    let mut all: Vec<Velm<&'static [u8], ErasedRc>> =
        vec![text.erase_owner(), pass(bytes.erase_owner())];
    all.push(all[1].clone());
    drop(all.remove(1));
    assert_eq!(
        all.iter().map(|v| *v.get()).collect::<Vec<_>>(),
        [&b"ext"[..], &[1, 2]]
    );
    assert_eq!(all[1].get().as_ptr(), shared.as_ptr());
    assert_eq!(all[0].owner().downcast_ref::<String>().unwrap(), "text");
    drop(all);
    assert_eq!(Rc::strong_count(&shared), 1);

    let arc = Velm::<&'static str, Arc<Box<str>>>::new(Arc::new("across".into()), |t| &t[1..]);
    let erased: Velm<&'static str, ErasedArc> = arc.erase_owner();
    let len = std::thread::spawn(move || erased.get().len());
    assert_eq!(len.join().unwrap(), 5);
}

#[test]
fn pinned_owners_keep_their_pointee_in_place() {
    struct Pinned {
        text: String,
        _pin: PhantomPinned,
    }
    let owner = Box::pin(Pinned {
        text: "pinned".into(),
        _pin: PhantomPinned,
    });
    let at: *const Pinned = &*owner;
    let velm = Velm::<&'static str, Pin<Box<Pinned>>>::new(owner, |p| &p.text[3..]);
    let velm = pass(Box::new(pass(velm)));
    assert_eq!(*velm.get(), "ned");
    let owner = velm.into_owner();
    assert_eq!(&*owner as *const Pinned, at);
}

#[cfg(feature = "bytes")]
#[test]
fn bytes_owners_share_their_storage() {
    use bytes::Bytes;
    static TEXT: &[u8] = b"static bytes";
    moves_keep_the_view(|| Bytes::from_static(TEXT));
    moves_keep_the_view(|| Bytes::from(b"from a vec".to_vec()));
    moves_keep_the_view(|| Bytes::from(b"a part of a vec".to_vec()).slice(2..));

    // The first clone of a `Bytes` still backed by its `Vec` moves the
    // buffer under a shared count, with the view already borrowing it.
    for owner in [
        Bytes::from(b"vec,then,shared".to_vec()),
        Bytes::from_static(TEXT),
    ] {
        let first =
            Velm::<Vec<&'static [u8]>, Bytes>::new(owner, |b| b.split(|&c| c == b',').collect());
        let second = first.clone();
        assert_eq!(first.get()[0].as_ptr(), second.get()[0].as_ptr());
        drop(first);
        assert_eq!(
            second.get().concat(),
            second
                .owner()
                .iter()
                .filter(|&&c| c != b',')
                .copied()
                .collect::<Vec<_>>()
        );
        // The `Velm`'s handle is never the only one, so mutable storage
        // made from a copy of it does not reuse the viewed bytes.
        let copy = second.owner().clone();
        let copy = Vec::from(copy.try_into_mut().expect_err("a shared handle"));
        assert_ne!(copy.as_ptr(), second.get()[0].as_ptr());
    }
}

#[cfg(feature = "memmap2")]
#[test]
#[cfg_attr(miri, ignore = "Miri cannot map files")]
fn mmap_owners_view_a_mapped_file() {
    use memmap2::Mmap;
    let path = std::path::Path::new(env!("CARGO_TARGET_TMPDIR")).join("velm-mmap-owner.txt");
    std::fs::write(&path, "first line\nsecond line\n").unwrap();
    let map = || {
        let file = std::fs::File::open(&path).unwrap();
        // SAFETY: the test's own file, which nothing changes while mapped.
        unsafe { Mmap::map(&file) }.unwrap()
    };
    moves_keep_the_view(map);
    let lines = Velm::<Vec<&'static str>, Mmap>::try_new(map(), |m| {
        std::str::from_utf8(m).map(|text| text.lines().collect())
    })
    .unwrap();
    let lines = pass(Box::new(lines));
    assert_eq!(*lines.get(), ["first line", "second line"]);
    assert_eq!(lines.get()[1].as_ptr(), lines.owner()[11..].as_ptr());
}

#[cfg(feature = "serde")]
#[test]
fn serializes_the_view() {
    let velm = Velm::<(&'static str, Vec<&'static str>), String>::new("a b c".into(), |t| {
        (&t[..1], t.split(' ').skip(1).collect())
    });
    assert_eq!(serde_json::to_string(&velm).unwrap(), r#"["a",["b","c"]]"#);
    let mut names = BTreeMap::new();
    names.insert(
        "n",
        Velm::<Option<&'static str>, Rc<str>>::new(Rc::from("x"), |t| Some(t)),
    );
    assert_eq!(serde_json::to_string(&names).unwrap(), r#"{"n":"x"}"#);
}
