// `#[velm(prove_covariance_manually)]` accepts a field whose `Output` is a
// subtype of the field at the shorter lifetime: `&'static [&'static str]`
// has `&'velm [&'static str]`, which is not `&'velm [&'velm str]` but is a
// subtype of it. Zero-copy views are full of such fields.
use std::borrow::Cow;
use velm::Velmable;

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Args<'a> {
    words: &'a [&'a str],
    pair: &'a (&'a str, u8),
    maybe: Option<&'a Option<&'a str>>,
    cow: Option<&'a Cow<'a, str>>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Group<'a> {
    name: &'a str,
    parent: Option<&'a Group<'a>>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Value<'a> {
    List(&'a [Value<'a>]),
    Group(&'a Group<'a>),
    Text(&'a str),
}

fn first_word<'s>(args: &'s Args<'static>) -> &'s str {
    args.transform().words[0]
}

fn main() {
    static WORDS: [&str; 2] = ["a", "b"];
    static PAIR: (&str, u8) = ("p", 1);
    static MAYBE: Option<&str> = Some("m");
    let cow = Cow::Borrowed("c");
    let cow: &'static Cow<'static, str> = Box::leak(Box::new(cow));
    let args = Args { words: &WORDS, pair: &PAIR, maybe: Some(&MAYBE), cow: Some(cow) };
    assert_eq!(first_word(&args), "a");
    let short: Args<'_> = args.transform_owned();
    assert_eq!((short.pair.0, short.maybe.and_then(|m| *m)), ("p", Some("m")));

    // `transform_mut` lends the fields at the shorter lifetime; what it can
    // store there comes from the value itself.
    // `short` came from values that live for `'static`.
    let mut args: Args<'static> = unsafe { Args::make(short) };
    args.transform_mut(|a| a.words = &a.words[1..]);
    assert_eq!(args.words, ["b"]);

    let root: &'static Group<'static> = Box::leak(Box::new(Group { name: "root", parent: None }));
    let leaf = Group { name: "leaf", parent: Some(root) };
    assert_eq!(leaf.transform().parent.map(|p| p.name), Some("root"));
    let list: &'static [Value<'static>] = Box::leak(Box::new([Value::Text("t"), Value::Group(root)]));
    match Value::List(list).transform_owned() {
        Value::List(items) => assert_eq!(items.len(), 2),
        _ => unreachable!(),
    }
}
