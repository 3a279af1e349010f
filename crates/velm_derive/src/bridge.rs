//! Carries token streams to and from the C++ engine.
//!
//! The input is flattened into the engine's wire format (described in
//! `engine/include/velm_engine.h` under this crate); every span and literal stays here, in
//! tables indexed by the ids written. The engine's answer names those ids, the
//! call site, or new text; its call-site trees come as one text block, lexed
//! by a single `TokenStream::from_str` (which gives every token the call-site
//! span, as building them one by one would). Both directions walk the trees
//! with explicit stacks, since items may nest far deeper than the call stack
//! allows.

use proc_macro::{
    token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree,
};
use std::os::raw::c_int;

#[repr(C)]
struct VelmBytes {
    ptr: *mut u8,
    len: usize,
}

extern "C" {
    fn velm_derive_velmable(input: *const u8, input_len: usize, flags: u32, output: *mut VelmBytes) -> c_int;
    fn velm_bytes_free(bytes: VelmBytes);
}

const TAG_GROUP: u8 = 0;
const TAG_IDENT: u8 = 1;
const TAG_PUNCT: u8 = 2;
const TAG_LITERAL: u8 = 3;
const TAG_TEXT: u8 = 4;
const VELM_TEXT_RECORDS: u32 = 1;

/// Runs the derive on one item.
pub fn expand(input: TokenStream) -> TokenStream {
    let mut phases = PhaseLog::start();
    let input = Flattened::new(input);
    phases.lap();
    let output = call_engine(&input.bytes, true);
    phases.lap();
    let stream = answer(&input, &output);
    phases.lap();
    phases.finish();
    if check_text_records() {
        let plain = answer(&input, &call_engine(&input.bytes, false));
        let (got, want) = (format!("{stream:?}"), format!("{plain:?}"));
        if got != want {
            panic!("velm_derive: text records changed the output\n  with text: {got}\n  without:   {want}");
        }
    }
    stream
}

/// The engine's answer as tokens, or its panic raised.
fn answer(input: &Flattened, output: &EngineOutput) -> TokenStream {
    match output.bytes().split_first() {
        Some((0, rest)) => {
            let mut r = Reader::new(rest);
            let text = r.str();
            let runs = if text.is_empty() {
                TokenStream::new()
            } else {
                text.parse::<TokenStream>()
                    .unwrap_or_else(|_| malformed(&format!("text block that does not lex: `{text}`")))
            };
            rebuild(input, r, runs.into_iter())
        }
        Some((1, message)) => {
            let message = Reader::new(message).text_record();
            let message = String::from_utf8_lossy(message).into_owned();
            panic!("{}", message);
        }
        _ => malformed("unknown status"),
    }
}

/// With the environment variable `VELM_DERIVE_CHECK_TEXT` set, every call
/// also rebuilds the output without text records and panics unless both
/// are the same tokens with the same spans and spacing (their debug forms).
/// For the tests; unset, the cost is one load of a cached flag per call.
fn check_text_records() -> bool {
    static CHECK: std::sync::OnceLock<bool> = std::sync::OnceLock::new();
    *CHECK.get_or_init(|| std::env::var_os("VELM_DERIVE_CHECK_TEXT").is_some())
}

/// Times the three phases of one call (flatten, engine, rebuild) when the
/// environment variable `VELM_DERIVE_PHASES` names a file: each call appends
/// one line, the three durations in nanoseconds. For the benchmark; when the
/// variable is unset the cost is one load of a cached flag per call.
struct PhaseLog {
    file: Option<&'static std::path::Path>,
    last: Option<std::time::Instant>,
    laps: [u128; 3],
    done: usize,
}

impl PhaseLog {
    fn start() -> Self {
        static FILE: std::sync::OnceLock<Option<std::path::PathBuf>> = std::sync::OnceLock::new();
        let file = FILE
            .get_or_init(|| std::env::var_os("VELM_DERIVE_PHASES").map(Into::into))
            .as_deref();
        PhaseLog {
            file,
            last: file.map(|_| std::time::Instant::now()),
            laps: [0; 3],
            done: 0,
        }
    }

    fn lap(&mut self) {
        if let Some(last) = &mut self.last {
            let now = std::time::Instant::now();
            self.laps[self.done] = (now - *last).as_nanos();
            self.done += 1;
            *last = now;
        }
    }

    fn finish(&self) {
        use std::io::Write as _;
        let Some(path) = self.file else { return };
        let [flatten, engine, rebuild] = self.laps;
        let written = std::fs::OpenOptions::new()
            .create(true)
            .append(true)
            .open(path)
            .and_then(|mut f| writeln!(f, "{flatten} {engine} {rebuild}"));
        if let Err(e) = written {
            panic!("cannot write VELM_DERIVE_PHASES file {}: {e}", path.display());
        }
    }
}

/// The input in wire form, with the spans and literals its ids refer to.
struct Flattened {
    bytes: Vec<u8>,
    spans: Vec<Span>,
    literals: Vec<Literal>,
}

impl Flattened {
    fn new(input: TokenStream) -> Self {
        let mut this = Flattened {
            bytes: Vec::new(),
            spans: Vec::new(),
            literals: Vec::new(),
        };
        // One frame per open group: its remaining trees, where its child
        // count goes, and how many children it had so far.
        let mut stack: Vec<(token_stream::IntoIter, usize, u32)> = Vec::new();
        stack.push((input.into_iter(), this.placeholder(), 0));
        while let Some(frame) = stack.last_mut() {
            let Some(tree) = frame.0.next() else {
                let (_, at, count) = stack.pop().unwrap();
                this.bytes[at..at + 4].copy_from_slice(&count.to_le_bytes());
                continue;
            };
            frame.2 = frame
                .2
                .checked_add(1)
                .expect("too many token trees in one group");
            match tree {
                TokenTree::Group(group) => {
                    this.bytes.push(TAG_GROUP);
                    this.bytes.push(match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Bracket => 1,
                        Delimiter::Brace => 2,
                        Delimiter::None => 3,
                    });
                    this.span(group.span());
                    let at = this.placeholder();
                    stack.push((group.stream().into_iter(), at, 0));
                }
                TokenTree::Ident(ident) => {
                    this.bytes.push(TAG_IDENT);
                    this.span(ident.span());
                    let text = ident.to_string();
                    let (raw, name) = match text.strip_prefix("r#") {
                        Some(name) => (1, name),
                        None => (0, text.as_str()),
                    };
                    this.bytes.push(raw);
                    this.text(name);
                }
                TokenTree::Punct(punct) => {
                    this.bytes.push(TAG_PUNCT);
                    this.span(punct.span());
                    this.bytes.push(punct.as_char() as u8);
                    this.bytes.push(match punct.spacing() {
                        Spacing::Alone => 0,
                        Spacing::Joint => 1,
                    });
                }
                TokenTree::Literal(literal) => {
                    this.bytes.push(TAG_LITERAL);
                    this.span(literal.span());
                    let id = index(this.literals.len());
                    this.bytes.extend_from_slice(&id.to_le_bytes());
                    this.text(&literal.to_string());
                    this.literals.push(literal);
                }
            }
        }
        this
    }

    fn placeholder(&mut self) -> usize {
        self.bytes.extend_from_slice(&[0; 4]);
        self.bytes.len() - 4
    }

    fn span(&mut self, span: Span) {
        let id = index(self.spans.len());
        self.spans.push(span);
        self.bytes.extend_from_slice(&id.to_le_bytes());
    }

    fn text(&mut self, text: &str) {
        self.bytes
            .extend_from_slice(&index(text.len()).to_le_bytes());
        self.bytes.extend_from_slice(text.as_bytes());
    }
}

fn index(n: usize) -> u32 {
    u32::try_from(n).expect("item too large for the velm_derive engine")
}

/// The engine's output buffer, released when dropped (also on a panic).
struct EngineOutput(VelmBytes);

impl EngineOutput {
    fn bytes(&self) -> &[u8] {
        if self.0.ptr.is_null() {
            &[]
        } else {
            // SAFETY: the engine hands out `len` initialised bytes at `ptr`,
            // valid until velm_bytes_free.
            unsafe { std::slice::from_raw_parts(self.0.ptr, self.0.len) }
        }
    }
}

impl Drop for EngineOutput {
    fn drop(&mut self) {
        // SAFETY: the buffer came from velm_derive_velmable and is freed once.
        unsafe {
            velm_bytes_free(VelmBytes {
                ptr: self.0.ptr,
                len: self.0.len,
            })
        }
    }
}

fn call_engine(input: &[u8], text_records: bool) -> EngineOutput {
    let mut out = VelmBytes {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: `input` is valid for reads of its length and `out` for one write;
    // the engine catches everything it throws and never keeps the pointers.
    let flags = if text_records { VELM_TEXT_RECORDS } else { 0 };
    let status = unsafe { velm_derive_velmable(input.as_ptr(), input.len(), flags, &mut out) };
    let out = EngineOutput(out);
    if status != 0 {
        panic!("the velm_derive engine could not allocate its answer");
    }
    out
}

#[cold]
fn malformed(what: &str) -> ! {
    panic!("internal error in velm_derive: malformed answer from the engine: {what}")
}

struct Reader<'b> {
    bytes: &'b [u8],
    pos: usize,
}

impl<'b> Reader<'b> {
    fn new(bytes: &'b [u8]) -> Self {
        Reader { bytes, pos: 0 }
    }

    fn take(&mut self, n: usize) -> &'b [u8] {
        let rest = &self.bytes[self.pos..];
        if rest.len() < n {
            malformed("truncated record");
        }
        self.pos += n;
        &rest[..n]
    }

    fn u8(&mut self) -> u8 {
        self.take(1)[0]
    }

    fn u32(&mut self) -> u32 {
        u32::from_le_bytes(self.take(4).try_into().unwrap())
    }

    fn text_record(&mut self) -> &'b [u8] {
        let len = self.u32() as usize;
        self.take(len)
    }

    fn str(&mut self) -> &'b str {
        std::str::from_utf8(self.text_record()).unwrap_or_else(|_| malformed("text is not UTF-8"))
    }
}

/// Rebuilds the output stream from the engine's records; text records take
/// the next of `runs`, the groups lexed from the text block.
fn rebuild(input: &Flattened, mut r: Reader<'_>, mut runs: token_stream::IntoIter) -> TokenStream {
    // One frame per open group: its finished children (streams lexed from
    // text records, and the trees since the last of them), how many records
    // are still to come, and the group's delimiter and span.
    struct Frame {
        streams: Vec<TokenStream>,
        trees: Vec<TokenTree>,
        remaining: u32,
        delimiter: Delimiter,
        span: Span,
    }
    impl Frame {
        fn new(remaining: u32, delimiter: Delimiter, span: Span) -> Self {
            Frame {
                streams: Vec::new(),
                trees: Vec::new(),
                remaining,
                delimiter,
                span,
            }
        }

        /// Ends the run of trees since the last stream: they become a
        /// stream of their own.
        fn close_trees(&mut self) {
            if !self.trees.is_empty() {
                let trees = std::mem::take(&mut self.trees);
                self.streams.push(trees.into_iter().collect());
            }
        }

        fn into_stream(mut self) -> TokenStream {
            if self.streams.is_empty() {
                return self.trees.into_iter().collect();
            }
            self.close_trees();
            if self.streams.len() == 1 {
                return self.streams.pop().unwrap();
            }
            self.streams.into_iter().collect()
        }
    }
    let top = r.u32();
    let mut stack = vec![Frame::new(top, Delimiter::None, Span::call_site())];
    loop {
        let frame = stack.last_mut().unwrap();
        if frame.remaining == 0 {
            let done = stack.pop().unwrap();
            let (delimiter, span) = (done.delimiter, done.span);
            let stream = done.into_stream();
            match stack.last_mut() {
                None => {
                    if r.pos != r.bytes.len() {
                        malformed("trailing bytes");
                    }
                    if runs.next().is_some() {
                        malformed("text runs that no record takes");
                    }
                    return stream;
                }
                Some(parent) => {
                    let mut group = Group::new(delimiter, stream);
                    group.set_span(span);
                    parent.trees.push(TokenTree::Group(group));
                }
            }
            continue;
        }
        frame.remaining -= 1;
        let tree = match r.u8() {
            TAG_GROUP => {
                let delimiter = match r.u8() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Bracket,
                    2 => Delimiter::Brace,
                    3 => Delimiter::None,
                    _ => malformed("unknown delimiter"),
                };
                let span = span(&mut r, input);
                let remaining = r.u32();
                stack.push(Frame::new(remaining, delimiter, span));
                continue;
            }
            TAG_TEXT => {
                let stream = match runs.next() {
                    Some(TokenTree::Group(run)) => run.stream(),
                    _ => malformed("text record without a run"),
                };
                let frame = stack.last_mut().unwrap();
                frame.close_trees();
                frame.streams.push(stream);
                continue;
            }
            TAG_IDENT => {
                let span = span(&mut r, input);
                let raw = r.u8() != 0;
                let name = r.str();
                TokenTree::Ident(if raw {
                    Ident::new_raw(name, span)
                } else {
                    Ident::new(name, span)
                })
            }
            TAG_PUNCT => {
                let span = span(&mut r, input);
                let ch = r.u8() as char;
                let spacing = if r.u8() != 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            TAG_LITERAL => {
                let span = span(&mut r, input);
                let mut literal = match r.u8() {
                    0 => input
                        .literals
                        .get(r.u32() as usize)
                        .unwrap_or_else(|| malformed("unknown literal id"))
                        .clone(),
                    1 => {
                        let text = r.str();
                        text.parse::<Literal>()
                            .unwrap_or_else(|_| malformed(&format!("invalid literal `{text}`")))
                    }
                    _ => malformed("unknown literal source"),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            _ => malformed("unknown record tag"),
        };
        stack.last_mut().unwrap().trees.push(tree);
    }
}

fn span(r: &mut Reader<'_>, input: &Flattened) -> Span {
    let kind = r.u8();
    let id = r.u32() as usize;
    let input_span = || {
        *input
            .spans
            .get(id)
            .unwrap_or_else(|| malformed("unknown span id"))
    };
    match kind {
        0 => input_span(),
        1 => Span::call_site(),
        2 => Span::call_site().located_at(input_span()),
        _ => malformed("unknown span kind"),
    }
}
