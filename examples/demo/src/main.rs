//! Derives `Velmable` on a few types and shows each conversion at work.
//!
//! A `Store` keeps a value at `'static` and lends it out at the lifetime of
//! the borrow of the store: the pattern the trait exists for.

use std::borrow::Cow;
use std::fmt::Debug;
use velm::Velmable;

/// No lifetime: the type is its own `Output`.
#[derive(Velmable, Debug, Clone)]
struct Settings<T: Copy = u32>
where
    T: Debug,
{
    retries: T,
    name: String,
}

/// One lifetime, checked by the compiler through subtyping.
#[derive(Velmable, Debug, Clone)]
struct Line<'a> {
    words: Vec<&'a str>,
    comment: Option<Cow<'a, str>>,
}

/// One lifetime, in an enum.
#[derive(Velmable, Debug, Clone, PartialEq)]
enum Token<'t> {
    Word(&'t str),
    Number(i64),
    Quoted { text: &'t str, raw: bool },
}

/// One lifetime and a type parameter, checked field by field: `lines` and
/// `first` use the lifetime and so must be `Velmable` themselves, `meta` must
/// be `'static`.
#[derive(Velmable, Debug)]
#[velm(prove_covariance_manually)]
struct Document<'a, M: Debug> {
    lines: Vec<Line<'a>>,
    first: Option<Token<'a>>,
    meta: M,
}

/// Holds a value at `'static`; hands it out at the borrow's lifetime.
struct Store<T> {
    value: T,
}

impl<T: for<'a> Velmable<'a>> Store<T> {
    fn new(value: T) -> Self {
        Store { value }
    }

    fn get<'a>(&'a self) -> &'a <T as Velmable<'a>>::Output {
        self.value.transform()
    }

    fn update<F>(&mut self, f: F)
    where
        F: 'static + for<'a, 'b> FnOnce(&'b mut <T as Velmable<'a>>::Output),
    {
        self.value.transform_mut(f)
    }
}

fn print_words(line: &Line<'_>) {
    println!("  words: {}", line.words.join(" "));
}

fn main() {
    println!("lifetime-free type:");
    let mut settings = Store::new(Settings {
        retries: 3u8,
        name: "net".to_string(),
    });
    settings.update(|s| s.retries += 1);
    let s = settings.get();
    println!("  {} retries for {:?}", s.retries, s.name);

    println!("one lifetime, compiler-checked:");
    let line: Line<'static> = Line {
        words: vec!["hello", "velm"],
        comment: Some(Cow::Borrowed("greeting")),
    };
    let view: &Line<'_> = line.transform();
    print_words(view);
    let mut owned: Line<'_> = line.clone().transform_owned();
    owned.words.push("again");
    // The words still point into 'static data, so going back is sound.
    let back: Line<'static> = unsafe { Line::make(owned) };
    println!("  back at 'static: {:?}", back);

    let mut token: Token<'static> = Token::Quoted {
        text: "\"q\"",
        raw: false,
    };
    token.transform_mut(|t| {
        if let Token::Quoted { text, .. } = t {
            *t = Token::Word(text.trim_matches('"'));
        }
    });
    println!("  token after transform_mut: {:?}", token);
    assert_eq!(token, Token::Word("q"));
    println!("  a number stays one: {:?}", Token::Number(7).transform());

    println!("manually proven covariance:");
    let mut doc = Store::new(Document {
        lines: vec![
            back,
            Line {
                words: vec!["bye"],
                comment: None,
            },
        ],
        first: Some(Token::Word("hello")),
        meta: ("demo", 2u8),
    });
    doc.update(|d| {
        d.lines.retain(|l| l.comment.is_some());
        d.first = d.lines[0].words.last().map(|w| Token::Word(w));
    });
    let d = doc.get();
    println!(
        "  {} line(s), first token {:?}, meta {:?}",
        d.lines.len(),
        d.first,
        d.meta
    );
    for line in &d.lines {
        print_words(line);
    }
}
