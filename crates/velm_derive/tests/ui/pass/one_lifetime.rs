// One lifetime parameter: the compiler checks covariance through subtyping.
use std::borrow::Cow;
use velm::Velmable;

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Doc<'a, T: Clone>
where
    T: Copy,
{
    title: &'a str,
    words: Vec<&'a [u8]>,
    note: Option<Cow<'a, str>>,
    extra: T,
}

#[derive(Velmable, Debug, PartialEq, Clone)]
enum Tok<'b> {
    Word(&'b str),
    Num(i64),
    Pair { a: &'b str, b: Box<Tok<'b>> },
    End,
}

#[derive(Velmable, Debug, PartialEq, Clone, Copy)]
struct Raw<'r#a> {
    r#type: &'r#a str,
}

// The derive's lifetimes are made fresh against the input's own `for<'velm>`.
#[derive(Velmable)]
struct Hrtb<'a> {
    f: for<'velm> fn(&'velm u8) -> &'velm u8,
    name: &'a str,
}

fn shorten<'s>(doc: &'s Doc<'static, u8>, _local: &'s str) -> &'s Doc<'s, u8> {
    doc.transform()
}

fn main() {
    let mut doc: Doc<'static, u8> = Doc {
        title: "t",
        words: vec![b"ab"],
        note: Some(Cow::Borrowed("n")),
        extra: 1,
    };
    let local = String::from("local");
    assert_eq!(shorten(&doc, &local).title, "t");
    assert!(std::ptr::eq(
        doc.transform(),
        &doc as *const _ as *const Doc<'_, u8>
    ));

    doc.transform_mut(|d| {
        d.words.push(b"cd");
        d.title = &d.title[..0];
        d.note = None;
    });
    assert_eq!(
        (doc.title, doc.words.len(), doc.note.is_none()),
        ("", 2, true)
    );

    let moved = doc.clone().transform_owned();
    let back: Doc<'static, u8> = unsafe { Doc::make(moved) };
    assert_eq!(back, doc);

    let t: Tok<'static> = Tok::Pair {
        a: "x",
        b: Box::new(Tok::Num(1)),
    };
    let view: &Tok<'_> = t.transform();
    assert_eq!(view, &t);
    let mut end = Tok::Word("w");
    end.transform_mut(|t| *t = Tok::End);
    assert_eq!(end, Tok::End);

    let raw = Raw { r#type: "raw" };
    assert_eq!(raw.transform().r#type, "raw");

    fn id(x: &u8) -> &u8 {
        x
    }
    let h = Hrtb { f: id, name: "h" };
    assert_eq!(((h.transform().f)(&3), h.transform().name), (&3, "h"));
}
