//! A borrowed view kept together with the data it borrows from, and the
//! trait and derive it rests on.
//!
//! # Keeping a view next to its data
//!
//! [`Velm<Y, O>`](Velm) holds an owner `O` (a `Box`, `Rc`, `Arc`, `String`,
//! `Vec`, `&'static` or a pinned one of them: an [`Owner`]) and a view `Y`
//! that borrows from the
//! owner's data, such as a parsed document next to its text. The view is
//! built once, by a closure that reads the data, and lent out at the
//! lifetime of each borrow of the `Velm`; the `Velm` itself can be stored,
//! moved, put in a map, and (with an `Arc` owner) sent to other threads.
//!
//! ```
//! # #[cfg(all(feature = "derive", feature = "alloc"))] fn main() {
//! use std::sync::Arc;
//! use velm::{Velm, Velmable};
//!
//! #[derive(Velmable)]
//! struct Entry<'a> {
//!     key: &'a str,
//!     value: &'a str,
//! }
//!
//! fn parse(text: &str) -> Option<Entry<'_>> {
//!     let (key, value) = text.split_once('=')?;
//!     Some(Entry { key: key.trim(), value: value.trim() })
//! }
//!
//! let text: Arc<str> = Arc::from("name = velm");
//! let entry: Velm<Entry<'static>, Arc<str>> =
//!     Velm::try_new(text, |text| parse(text).ok_or("no `=`")).unwrap();
//! let value = std::thread::spawn(move || entry.get().value.to_owned());
//! assert_eq!(value.join().unwrap(), "velm");
//! # }
//! # #[cfg(not(all(feature = "derive", feature = "alloc")))] fn main() {}
//! ```
//!
//! [`Velm::map`] turns the view into another view of the same data,
//! [`Velm::with_mut`] changes it in place, and [`Velm::into_owner`] gives
//! the owner back. Every closure that builds or changes a view is generic
//! over the lifetime of the data, which is what keeps borrows of anything
//! else out of the view; the compiler enforces it.
//!
//! For `Velm`s kept in collections:
//!
//! - [`Velm::with_mut_and_data`] changes the view with the data at hand, to
//!   point it at another part of the data (`*view = &data[6..]`), and
//!   [`Velm::map_in_place`] replaces it through `&mut self` as `map` would;
//! - [`Velm::from_view`] holds a view that borrows nothing (built at run
//!   time) next to an empty owner, in the same type as views of data;
//! - [`Velm::erase_owner`] turns an `Rc<T>` or `Arc<T>` owner into an
//!   [`ErasedRc`] or [`ErasedArc`], so views of different data types share
//!   one `Velm` type;
//! - a `Velm` is `PartialEq`, `Eq`, `PartialOrd`, `Ord`, `Hash`, `Display`
//!   and `Debug` when its view is, at every lifetime; it compares through
//!   the views alone, also with a `Velm` of another owner type, and can be
//!   a set or map key (looked up by another `Velm`: there is no `Borrow`).
//!
//! The view type is `Y` taken at `'static`, where `'static` stands for
//! "borrowed from the owner"; it must implement `for<'a> Velmable<'a>`, the
//! trait below, which the derive writes.
//!
//! # Views at a shorter lifetime
//!
//! A value that borrows from data it also owns (a parsed document next to its
//! buffer, say) can only be stored with the lifetime `'static` standing in for
//! "borrowed from my owner". To use it, the owner must hand it out again at
//! the lifetime of its own borrow. [`Velmable`] is that conversion: a type
//! `T<'static>` that implements `Velmable<'a>` can be viewed, moved and
//! mutably lent as `T<'a>`.
//!
//! The conversion is sound only for types that are *covariant* in their
//! lifetime, that is, for which `T<'static>` may stand wherever `T<'a>` is
//! expected. The derive of the same name writes the impl and makes the
//! compiler check that:
//!
//! ```
//! # #[cfg(all(feature = "derive", feature = "alloc"))] fn main() {
//! use velm::Velmable;
//!
//! #[derive(Velmable)]
//! struct Parsed<'a> {
//!     title: &'a str,
//!     words: Vec<&'a str>,
//! }
//!
//! fn title<'a>(p: &'a Parsed<'static>) -> &'a str {
//!     p.transform().title
//! }
//!
//! let p = Parsed { title: "velm", words: vec!["a", "b"] };
//! assert_eq!(title(&p), "velm");
//! # }
//! # #[cfg(not(all(feature = "derive", feature = "alloc")))] fn main() {}
//! ```
//!
//! This crate implements the trait for the standard types it can be sound
//! for, [listed below](#impls-for-standard-types).
//!
//! # The derive
//!
//! `#[derive(Velmable)]` works on structs and enums and writes one
//! `unsafe impl` in one of three forms.
//!
//! - **No lifetime parameter.** The type is its own `Output`, and every
//!   conversion returns its argument. The impl holds when every type
//!   argument is `'static`.
//! - **One lifetime parameter**, checked by the compiler. The impl is for
//!   the type at `'static`, with the type at the shorter lifetime as
//!   `Output`. `transform` and `transform_owned` convert by plain subtyping,
//!   so the impl compiles only if the type is covariant in its lifetime.
//! - **One lifetime parameter and `#[velm(prove_covariance_manually)]`**,
//!   described [below](#proving-covariance-field-by-field).
//!
//! ## Proving covariance field by field
//!
//! The compiler cannot see through some types: a field of an associated
//! type of a type parameter (`<T as Trait<'a>>::Kind`), for one, is taken to
//! be invariant. `#[velm(prove_covariance_manually)]` asks the derive to
//! check the fields one by one instead:
//!
//! - a field whose type uses the lifetime (or names `Self` or the type
//!   itself) must itself implement `Velmable`, at `'static`, with an
//!   `Output` that is the field's type at the shorter lifetime or a subtype
//!   of it: `&'static [&'static str]` has `Output = &'a [&'static str]`,
//!   which is not `&'a [&'a str]` but may stand wherever one is expected;
//! - every other field must be `'static`, the same type at both lifetimes.
//!
//! Every conversion then reinterprets the value; code that never runs makes
//! the compiler check the two rules for each field of each variant, on the
//! types the fields really have (a `Self`, an alias or a macro in a field
//! is seen through).
//!
//! A field that uses a type parameter, also through a projection such as
//! `T::M<'a>` or `Option<<T as Family>::M<'a>>`, adds its rule to the impl's
//! where clause, so the impl exists for exactly the type arguments that meet
//! it; there the `Output` must be the field's type at the shorter lifetime
//! exactly, not a subtype. A lifetime-free projection in a field without the
//! lifetime (`T::Assoc`) is `'static` with `T` and adds nothing.
//!
//! ```
//! # #[cfg(feature = "derive")] fn main() {
//! use velm::Velmable;
//!
//! #[derive(Velmable)]
//! #[velm(prove_covariance_manually)]
//! struct Tagged<'a, T: 'static> {
//!     label: Option<&'a str>,
//!     tag: T,
//! }
//!
//! let t: Tagged<'static, u8> = Tagged { label: Some("x"), tag: 1 };
//! assert_eq!(t.transform().tag, 1);
//! # }
//! # #[cfg(not(feature = "derive"))] fn main() {}
//! ```
//!
//! ## Generic parameters and bounds
//!
//! Type and const parameters become parameters of the impl, in their order
//! and without their defaults, and every type parameter is bounded by
//! `'static` (the impl exists only for `'static` type arguments). Bounds and
//! where predicates are kept, except that one which names the lifetime must
//! hold both for `Self`, the type at `'static`, and for `Output`, the type at
//! the impl's lifetime. The impl asks for the least that covers both:
//!
//! - an outlives bound of the lifetime (`T: 'a`, the `'a` of
//!   `where T: Clone + 'a`) is left out: `T: 'static` implies it at every
//!   lifetime;
//! - a trait bound that names the lifetime (`T: Tr<'a>`, `F: Fn(&'a str)`)
//!   is required at every lifetime, as `T: for<'x> Tr<'x>`; a predicate
//!   whose bounded type names it (`<T as Tr<'a>>::Out: Copy`) holds for all
//!   `'x` as a whole;
//! - a bound that fixes an associated type to a type naming the lifetime
//!   while no input of the trait names it (`I: Iterator<Item = &'a str>`,
//!   `F: Fn() -> &'a str`) would need that associated type to be two types
//!   at once, and is refused with an error at the binding. So is one inside
//!   a bound on an associated type, at any depth
//!   (`T: Holds<Assoc: Iterator<Item = &'a str>>`), unless the inner
//!   trait's own arguments name the lifetime
//!   (`Assoc: Words<'a, Item = &'a str>`): the bounded projection never
//!   counts as an input, even where it names the lifetime, since rustc
//!   cannot require such a bound at every lifetime.
//!
//! So a type argument must meet such a bound at every lifetime, not only at
//! `'static`: a `for<'x> Tr<'x>` impl does, and so does `fn(&str)` for
//! `Fn(&'a str)`, while `fn(&'static str)` does not. These bounds never
//! decide covariance: the compiler or the field checks still do.
//!
//! ```
//! # #[cfg(feature = "derive")] fn main() {
//! use velm::Velmable;
//!
//! trait Lookup<'a> {
//!     fn get(&self, key: &str) -> Option<&'a str>;
//! }
//!
//! struct Fixed;
//! impl<'x> Lookup<'x> for Fixed {
//!     fn get(&self, _: &str) -> Option<&'x str> {
//!         Some("fixed")
//!     }
//! }
//!
//! #[derive(Velmable)]
//! struct Window<'a, T: Lookup<'a>, const N: usize> {
//!     lookup: T,
//!     keys: [&'a str; N],
//! }
//!
//! let w: Window<'static, Fixed, 2> = Window { lookup: Fixed, keys: ["a", "b"] };
//! let v: &Window<'_, Fixed, 2> = w.transform();
//! assert_eq!((v.keys[1], v.lookup.get(v.keys[0])), ("b", Some("fixed")));
//! # }
//! # #[cfg(not(feature = "derive"))] fn main() {}
//! ```
//!
//! ## Naming the crate
//!
//! The impl names the trait as `velm::Velmable`. A crate that depends on
//! `velm` under another name, or that has an item of its own named `velm`,
//! says where the crate is with `#[velm(crate = "path")]`, or
//! `#[velm(crate = path)]` without the quotes. Each setting goes in a
//! `#[velm(...)]` attribute of its own; the attribute keeps the name `velm`
//! whatever the crate is called.
//!
//! ```
//! # #[cfg(feature = "derive")] fn main() {
//! # extern crate velm as v;
//! // With `v = { package = "velm", version = "0.1" }` in Cargo.toml:
//! use v::Velmable;
//!
//! #[derive(Velmable)]
//! #[velm(crate = "v")]
//! struct Parsed<'a> {
//!     title: &'a str,
//! }
//! # let p = Parsed { title: "t" };
//! # assert_eq!(p.transform().title, "t");
//! # }
//! # #[cfg(not(feature = "derive"))] fn main() {}
//! ```
//!
//! # When the derive refuses
//!
//! **Two or more lifetime parameters.** `error: derive(Velmable) cannot have
//! multiple lifetime parameters`, at the generics. The trait shortens one
//! lifetime: use the same lifetime for everything the type borrows, or write
//! the impl by hand.
//!
//! **A union.** `error: proc-macro derive panicked` with `message: failed to
//! create the structure view of the item: Error("unexpected unsupported
//! untagged union")`. Which field of a union is live is not known, so no
//! field can be checked: write the impl by hand, under its safety contract.
//!
//! **A bound that fixes an associated type to a type naming the lifetime**
//! (`I: Iterator<Item = &'a str>`, `F: Fn() -> &'a str`): `error:
//! derive(Velmable): this associated type names the lifetime, so the bound
//! cannot hold at 'static and at a shorter lifetime at once`, at the
//! binding. Leave the bound off the type and put it on the `impl` blocks and
//! functions that need it, or use a trait that takes the lifetime as a
//! parameter (`I: Words<'a>`), which the impl asks for at every lifetime.
//! Inside a bound on an associated type whose projection names the lifetime
//! (`T: HoldsAt<'a, Assoc: Iterator<Item = &'a str>>`) the message says that
//! the bound cannot be required at every lifetime; the remedies are the same.
//!
//! **A field that is not covariant.** In the checked form, a type with a
//! field such as `Cell<&'a str>`, `&'a mut &'a str`, `fn(&'a str)` or
//! `Box<dyn Trait<'a>>` does not compile:
//!
//! ```compile_fail
//! use std::cell::Cell;
//! use velm::Velmable;
//!
//! #[derive(Velmable)]
//! struct Slot<'a> {
//!     name: &'a str,
//!     cell: Cell<&'a str>,
//! }
//! ```
//!
//! ```text
//! error[E0521]: borrowed data escapes outside of method
//!  --> src/main.rs:7:11
//!   |
//! 4 | #[derive(Velmable)]
//!   |          --------
//!   |          |
//!   |          `self` declared here, outside of the method body
//!   |          lifetime `'velm` defined here
//! ...
//! 7 |     cell: Cell<&'a str>,
//!   |           ^^^^
//!   |           |
//!   |           `self` escapes the method body here
//!   |           argument requires that `'velm` must outlive `'static`
//!
//! error: lifetime may not live long enough
//!  --> src/main.rs:4:10
//!   |
//!   = note: requirement occurs because of the type `Slot<'_>`, which makes the generic argument `'_` invariant
//!   = note: the struct `Slot<'a>` is invariant over the parameter `'a`
//! ```
//!
//! This is the check doing its job: with such a field, handing out the value
//! at a shorter lifetime would let code store a short-lived reference in it
//! that the `'static` value keeps after the referent is gone. The first
//! error points at the field that is not covariant in the lifetime: read
//! "`self` escapes the method body here" as "this field does not allow the
//! value to be seen at a shorter lifetime". The compiler names one such
//! field per type, the first one it checks (fields that name the type itself
//! are checked last, since they fail whenever another field does), so after
//! fixing it, build again. The second error is about the type as a whole.
//! Change the field (`&'a str` for `Cell<&'a str>`, `&'a T` for
//! `&'a mut T`) or keep the type from being stored at `'static`. A type
//! whose only invariance comes from a projection that the compiler resolves
//! (`<T as Trait<'a>>::Kind`) gets the second error alone: see
//! [proving covariance field by field](#proving-covariance-field-by-field).
//!
//! In the manual form, the errors are at the fields too: a field using the
//! lifetime whose type does not implement `Velmable` is a trait-bound error
//! at its type (`the trait bound `Cell<&'static str>: Velmable<'velm>` is
//! not satisfied`); one whose `Output` is not the field's type at the
//! shorter lifetime or a subtype of it (`&'a mut &'a str`, whose impl
//! shortens only the outer lifetime), or a field not using the lifetime
//! whose type is not `'static` or differs at the two lifetimes, is the same
//! "borrowed data escapes" error as above, at its type. The manual form also
//! refuses covariant fields of types that do not implement `Velmable`: wrap
//! such a field in a type that derives it, or use the checked form.
//!
//! # Impls for standard types
//!
//! `Velmable` is implemented for the standard types that are covariant in
//! their lifetime and in the type parameters their `Output` changes. Each
//! impl rests on the variance the type itself declares: the compiler checks
//! it when this crate is built, so a type the compiler does not take to be
//! covariant has no impl. Below, "of `T`" means of every `T` that
//! implements `Velmable`, the `Output` holding `T::Output`; a parameter
//! described as "kept" is any `'static` type and the same in the `Output`.
//!
//! - **Without lifetimes**, their own `Output`: `()`, `bool`, `char`, the
//!   integers, floats and `NonZero` integers, `Duration`, `cmp::Ordering`,
//!   `Infallible`, `RangeFull` and the `core::net` address types; with
//!   `alloc`, `String`, `Box<str>`, `Rc<str>`, `Arc<str>` and `CString`;
//!   with `std`, `OsString`, `PathBuf`, `Instant` and `SystemTime`. Also the
//!   `Cell`, `RefCell` and `OnceCell` of each of these. A cell is invariant
//!   in its contents, so only a cell of a type known to have no lifetimes is
//!   its own `Output`; a cell of any other type has no impl (wrap a
//!   `RefCell<Vec<u8>>` in a type that derives `Velmable`).
//! - **References**: `&'static T` and `&'static mut T` become `&'a T` and
//!   `&'a mut T`; `T` is kept, so the referent of a `&mut` never changes
//!   (`&'a mut &'a str` is not covariant).
//! - **Wrappers of `T`**: `Option`, `Result<T, E>`, tuples of up to twelve,
//!   arrays, `PhantomData`, `Reverse`, `Wrapping`, `Saturating`,
//!   `ManuallyDrop`, `Bound`, `Range`, `RangeFrom`, `RangeTo`,
//!   `RangeInclusive` and `RangeToInclusive`.
//! - **Iterators of `core`**: `slice::Iter`, `Chunks`, `ChunksExact` and
//!   `Windows` of `T`, and `slice::IterMut` (with `T` kept, as for `&mut`);
//!   `str::Chars`, `CharIndices`, `Bytes`, `SplitAsciiWhitespace` and
//!   `EncodeUtf16`; `option::Iter` and `IntoIter`, `array::IntoIter`,
//!   `iter::Empty`, `Once` and `Repeat` of `T`; the adaptors `Enumerate`,
//!   `Skip`, `Take`, `StepBy`, `Rev`, `Fuse`, `Cycle`, `Copied`, `Cloned`,
//!   `Zip` and `Chain` of such iterators, and `Map`, `Filter`, `FilterMap`,
//!   `Inspect`, `TakeWhile`, `SkipWhile`, `MapWhile` and `FlatMap`, whose
//!   closure (and `FlatMap`'s inner iterable) is kept. Such an adaptor is an
//!   iterator at the shorter lifetime when its closure accepts the shorter
//!   items: a `fn(&str) -> usize` does, a `fn(&'static str) -> usize` does
//!   not.
//! - **With `alloc`**: `Cow<'static, T>` with `T` kept;
//!   `Box`, `Box<[T]>`, `Rc`, `Rc<[T]>`, `Arc`, `Arc<[T]>`, `Vec`,
//!   `VecDeque`, `LinkedList`, `BinaryHeap` and `BTreeSet` of `T`, and
//!   `BTreeMap<K, V>`; their iterators `vec::IntoIter`, the `Iter` and
//!   `IntoIter` of each collection, `btree_set::Range`, and `btree_map`'s
//!   `Keys`, `Values`, `Range`, `IntoKeys` and `IntoValues`.
//! - **With `std`**: `HashMap<K, V, S>` and `HashSet<T, S>` with the
//!   hasher `S` kept, and their `Iter`, `IntoIter`, `Keys`, `Values`,
//!   `IntoKeys` and `IntoValues`.
//!
//! Left out because the compiler takes them to be invariant: cells of types
//! with lifetimes; `str::Split` and the other iterators of a pattern
//! (`Lines`, `SplitWhitespace`, `Matches`, ...), which hold the pattern's
//! searcher, and `Peekable` and `Flatten`, which hold an item of their
//! iterator, each an associated type of a parameter; and the `IterMut` of
//! the maps. A view can hold `SplitAsciiWhitespace`, or the collected
//! pieces, instead.
//!
//! # Features and building
//!
//! | feature | default | what it adds |
//! |---|---|---|
//! | `derive` | yes | `#[derive(Velmable)]`, re-exported from `velm_derive` |
//! | `std` | yes | the impls for `HashMap`, `HashSet`, their iterators, `OsString`, `PathBuf`, `Instant` and `SystemTime`; turns on `alloc` |
//! | `alloc` | through `std` | the impls that need an allocator, and the owners `Box`, `Rc`, `Arc`, `String` and `Vec` |
//! | `serde` | no | `Serialize` for `Velm`, which writes its view |
//! | `bytes` | no | `bytes::Bytes` as an owner, whose clones share the data (so such a `Velm` is `Clone`); turns on `alloc` |
//! | `memmap2` | no | `memmap2::Mmap` as an owner, a file mapped in memory: the promise made when mapping it (nothing changes the file) must hold for as long as the `Velm` lives; turns on `alloc` |
//!
//! Without `alloc` and `std` (`default-features = false, features =
//! ["derive"]`) the crate and the derive need only `core`.
//!
//! The derive's engine is written in C++20 and compiled by the build script
//! of `velm_derive`, with the compiler named by `CXX` (default `c++`). It
//! needs C++20 support, such as g++ 11 or clang 13 or newer. Without the
//! `derive` feature (`default-features = false, features = ["alloc"]`) no
//! C++ compiler is needed: the trait, its impls and `Velm` are all there, and
//! impls for one's own types are written by hand, as [`Velmable`] shows.

#![no_std]
// The crate page links to the items of `alloc`, which a build without it
// does not have.
#![cfg_attr(not(feature = "alloc"), allow(rustdoc::broken_intra_doc_links))]

#[cfg(feature = "alloc")]
extern crate alloc;

#[cfg(feature = "std")]
extern crate std;

#[cfg(feature = "alloc")]
use alloc::borrow::{Cow, ToOwned};
#[cfg(feature = "alloc")]
use alloc::boxed::Box;
#[cfg(feature = "alloc")]
use alloc::collections::{
    binary_heap, btree_map, btree_set, linked_list, vec_deque, BTreeMap, BTreeSet, BinaryHeap,
    LinkedList, VecDeque,
};
#[cfg(feature = "alloc")]
use alloc::rc::Rc;
#[cfg(feature = "alloc")]
use alloc::string::String;
#[cfg(all(feature = "alloc", target_has_atomic = "ptr"))]
use alloc::sync::Arc;
#[cfg(feature = "alloc")]
use alloc::vec::{self, Vec};
use core::marker::PhantomData;
use core::mem::{self, ManuallyDrop};
#[cfg(feature = "std")]
use std::collections::{hash_map, hash_set, HashMap, HashSet};

/// Derives [`Velmable`](trait@Velmable) for a struct or enum.
///
/// The [crate documentation](crate#the-derive) describes the three forms of
/// the impl, [`#[velm(prove_covariance_manually)]`](crate#proving-covariance-field-by-field),
/// [`#[velm(crate = "path")]`](crate#naming-the-crate) and
/// [what each refusal means](crate#when-the-derive-refuses).
#[cfg(feature = "derive")]
pub use velm_derive::Velmable;

mod owner;
mod velm;

#[cfg(all(feature = "alloc", target_has_atomic = "ptr"))]
pub use owner::ErasedArc;
#[cfg(feature = "alloc")]
pub use owner::ErasedRc;
pub use owner::{CloneOwner, Owner};
pub use velm::Velm;

// The README's example runs as a doctest.
#[cfg(all(doctest, feature = "derive", feature = "alloc"))]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;

/// A `'static` type that can be viewed as the same type at the shorter
/// lifetime `'a`.
///
/// `Self` is a type taken at `'static` (say `Parsed<'static>`); [`Output`]
/// is the same type at `'a` (`Parsed<'a>`). Types without a lifetime are
/// their own `Output`.
///
/// # Safety
///
/// Implementing the trait claims that `Self` is covariant in the lifetimes
/// that `Output` shortens. Concretely, an impl must uphold all of this:
///
/// 1. **Same type up to lifetimes.** `Output` is `Self` with some lifetimes
///    replaced by lifetimes that `'a` is no longer than (usually `'static`
///    replaced by `'a`), and nothing else changed. The two therefore have the
///    same size, alignment, field layout, niches and validity, and code
///    generic over `T: Velmable<'a>` may rely on that: a container of `T` may
///    reinterpret itself as the same container of `T::Output` (this crate's
///    impls for `Option<T>`, `Vec<T>`, `Box<T>` and others do).
/// 2. **Covariance.** Every value of `Self` is a valid value of `Output`, and
///    remains one for all of `'a`: `Self` may be used wherever `Output` is
///    expected, as by subtyping. A type with a field that is contravariant or
///    invariant in the lifetime (`fn(&'a str)`, `&'a mut &'a str`,
///    `Cell<&'a str>`) cannot implement the trait.
/// 3. **The methods reinterpret and do nothing else.** [`transform`],
///    [`transform_owned`] and [`make`] return their argument, reinterpreted
///    as the other type (same address for `transform`); [`transform_mut`]
///    calls `f` at most once, with `self` reinterpreted as `&mut Output`.
///
/// [`transform_mut`] is sound for every covariant type because of the bound
/// on its callback: `f` is `'static`, so it captures nothing that lives only
/// for `'a`, and it accepts the reference at any lifetime `'b`, so it cannot
/// keep it. Whatever it writes back into the value was either in the value
/// already or is `'static`, so the value is still valid at `'static`.
///
/// [`make`] goes the other way, from `'a` back to `'static`, which no
/// subtyping allows: its caller promises that the value is in fact valid at
/// `'static` (typically because it came out of [`transform_owned`]).
///
/// [`Output`]: Velmable::Output
/// [`transform`]: Velmable::transform
/// [`transform_owned`]: Velmable::transform_owned
/// [`make`]: Velmable::make
/// [`transform_mut`]: Velmable::transform_mut
///
/// # Examples
///
/// A hand-written impl for a type covariant in its lifetime. The bodies that
/// convert by subtyping need no `unsafe`; only the way back does.
///
/// ```
/// use velm::Velmable;
///
/// struct Span<'a> {
///     text: &'a str,
///     start: usize,
/// }
///
/// unsafe impl<'a> Velmable<'a> for Span<'static> {
///     type Output = Span<'a>;
///     fn transform(&'a self) -> &'a Span<'a> {
///         self
///     }
///     fn transform_owned(self) -> Span<'a> {
///         self
///     }
///     unsafe fn make(from: Span<'a>) -> Self {
///         // SAFETY: the caller promises `from` is valid at 'static.
///         unsafe { core::mem::transmute::<Span<'a>, Span<'static>>(from) }
///     }
///     fn transform_mut<F>(&'a mut self, f: F)
///     where
///         F: 'static + for<'b> FnOnce(&'b mut Span<'a>),
///     {
///         // SAFETY: `Span` is covariant, and `f` can only write back what
///         // it finds in the value or what is 'static.
///         f(unsafe { &mut *(self as *mut Self as *mut Span<'a>) })
///     }
/// }
///
/// let mut s: Span<'static> = Span { text: "hello", start: 0 };
/// assert_eq!(s.transform().text, "hello");
/// s.transform_mut(|s| {
///     s.start = 2;
///     s.text = &s.text[2..];
/// });
/// assert_eq!((s.text, s.start), ("llo", 2));
/// let short: Span<'_> = s.transform_owned();
/// let back: Span<'static> = unsafe { Span::make(short) };
/// assert_eq!(back.text, "llo");
/// ```
///
/// Code generic over the trait: a value stored at `'static` and lent out at
/// the lifetime of the borrow of its holder.
///
/// ```
/// # #[cfg(feature = "alloc")] fn main() {
/// use velm::Velmable;
///
/// struct Holder<T> {
///     value: T,
/// }
///
/// impl<T: for<'a> Velmable<'a>> Holder<T> {
///     fn get<'a>(&'a self) -> &'a <T as Velmable<'a>>::Output {
///         self.value.transform()
///     }
/// }
///
/// let h = Holder { value: (Some("one"), vec![1u8, 2]) };
/// let (name, bytes) = h.get();
/// assert_eq!((*name, bytes.len()), (Some("one"), 2));
/// # }
/// # #[cfg(not(feature = "alloc"))] fn main() {}
/// ```
///
/// A callback of [`transform_mut`] may not keep the reference, nor bring in
/// data that lives for less than `'static`:
///
/// ```compile_fail
/// use velm::Velmable;
///
/// let mut value: Option<&'static str> = Some("static");
/// let local = String::from("short-lived");
/// value.transform_mut(|v| *v = Some(&local));
/// ```
pub unsafe trait Velmable<'a>: 'static + Sized {
    /// `Self` with its lifetime shortened to `'a`.
    type Output: 'a;

    /// Views `self` at `'a`.
    fn transform(&'a self) -> &'a Self::Output;

    /// Moves `self` into the type at `'a`.
    fn transform_owned(self) -> Self::Output;

    /// Turns a value at `'a` back into the type at `'static`.
    ///
    /// # Safety
    ///
    /// `from` must be valid at `'static`: every reference in it must point to
    /// data that lives as long as the returned value is used. A value made by
    /// [`transform_owned`](Velmable::transform_owned) is, as long as nothing
    /// shorter-lived was stored in it since.
    unsafe fn make(from: Self::Output) -> Self;

    /// Lends `self` mutably at `'a` to `f`.
    fn transform_mut<F>(&'a mut self, f: F)
    where
        F: 'static + for<'b> FnOnce(&'b mut Self::Output);
}

/// Moves `a` into the type `B`, which is `A` up to lifetimes.
///
/// # Safety
///
/// `B` must be `A` with lifetimes changed, and the value must be valid at
/// the lifetimes of `B`.
#[inline(always)]
unsafe fn reinterpret<A, B>(a: A) -> B {
    const {
        assert!(mem::size_of::<A>() == mem::size_of::<B>());
        assert!(mem::align_of::<A>() == mem::align_of::<B>());
    }
    let a = ManuallyDrop::new(a);
    // SAFETY: same layout (asserted above, implied by the caller's promise),
    // and `a` is never dropped.
    unsafe { core::ptr::read(&*a as *const A as *const B) }
}

/// Types without lifetimes: their own `Output`. Each comes with its
/// `Cell`, `RefCell` and `OnceCell`, which are invariant in their contents
/// but have nothing to shorten here. A cell of a type with a lifetime has no
/// impl, so a field `Cell<&'a str>` is refused as a type that does not
/// implement the trait.
macro_rules! impl_lifetime_free {
    (@impl $ty:ty) => {
        unsafe impl<'a> Velmable<'a> for $ty {
            type Output = $ty;
            #[inline]
            fn transform(&self) -> &Self {
                self
            }
            #[inline]
            fn transform_owned(self) -> Self {
                self
            }
            #[inline]
            unsafe fn make(from: Self) -> Self {
                from
            }
            #[inline]
            fn transform_mut<F>(&'a mut self, f: F)
            where
                F: 'static + for<'b> FnOnce(&'b mut Self),
            {
                f(self)
            }
        }
    };
    ($($ty:ty),* $(,)?) => {$(
        impl_lifetime_free!(@impl $ty);
        impl_lifetime_free!(@impl core::cell::Cell<$ty>);
        impl_lifetime_free!(@impl core::cell::RefCell<$ty>);
        impl_lifetime_free!(@impl core::cell::OnceCell<$ty>);
    )*};
}

impl_lifetime_free! {
    (), bool, char, u8, u16, u32, u64, u128, usize, i8, i16, i32, i64, i128, isize, f32, f64,
    core::time::Duration, core::cmp::Ordering, core::convert::Infallible, core::ops::RangeFull,
    core::num::NonZeroU8, core::num::NonZeroU16, core::num::NonZeroU32, core::num::NonZeroU64,
    core::num::NonZeroU128, core::num::NonZeroUsize, core::num::NonZeroI8, core::num::NonZeroI16,
    core::num::NonZeroI32, core::num::NonZeroI64, core::num::NonZeroI128, core::num::NonZeroIsize,
    core::net::IpAddr, core::net::Ipv4Addr, core::net::Ipv6Addr,
    core::net::SocketAddr, core::net::SocketAddrV4, core::net::SocketAddrV6,
}

#[cfg(feature = "alloc")]
impl_lifetime_free! { String, Box<str>, alloc::ffi::CString, Rc<str> }

#[cfg(all(feature = "alloc", target_has_atomic = "ptr"))]
impl_lifetime_free! { Arc<str> }

#[cfg(feature = "std")]
impl_lifetime_free! {
    std::ffi::OsString, std::path::PathBuf, std::time::Instant, std::time::SystemTime,
}

/// The views of the containers below: `Self::Output` is `Self` up to
/// lifetimes (the first point of the safety contract), so a reference to one
/// is a reference to the other.
macro_rules! impl_reinterpret_views {
    () => {
        #[inline]
        fn transform(&'a self) -> &'a Self::Output {
            // SAFETY: same type up to lifetimes, and covariant in all of
            // them, so the value is valid at `'a`.
            unsafe { &*(self as *const Self as *const Self::Output) }
        }
        #[inline]
        fn transform_mut<F>(&'a mut self, f: F)
        where
            F: 'static + for<'b> FnOnce(&'b mut Self::Output),
        {
            // SAFETY: as for `transform`; the callback bound keeps
            // shorter-lived data out (see the trait's safety contract).
            f(unsafe { &mut *(self as *mut Self as *mut Self::Output) })
        }
    };
}

/// Standard types covariant in their lifetime and in each type parameter
/// that the impl maps to its `Output`. The `Output` is the same type with
/// `'a` for `'static` and `T::Output` for each mapped `T`: the type itself
/// up to lifetimes, so every conversion reinterprets the value. A parameter
/// the impl does not map (a hasher, a closure, the referent of `&mut`) is
/// `'static` and the same type on both sides.
///
/// After each entry comes a witness: the type with `'w` for its lifetime and
/// `&'w ()` for each mapped parameter. The witness at a longer lifetime is
/// converted to the witness at a shorter one by plain subtyping, which
/// compiles only if the standard library declares the type covariant in its
/// lifetime and in every mapped parameter. So the covariance each impl
/// claims is checked by the compiler against the type's own declaration;
/// variance belongs to a type's public interface, so a release that took it
/// away would break other code too. `tools/variances.sh` prints the variance
/// rustc infers for a type, to see why one has no impl.
macro_rules! impl_covariant {
    ($(
        [$($g:tt)*] $ty:ty => $out:ty, witness $w:ty;
    )*) => {$(
        const _: () = {
            type Witness<'w> = $w;
            #[allow(dead_code)]
            fn covariant<'long: 'short, 'short>(w: Witness<'long>) -> Witness<'short> {
                w
            }
        };
        unsafe impl<'a, $($g)*> Velmable<'a> for $ty {
            type Output = $out;
            impl_reinterpret_views!();
            #[inline]
            fn transform_owned(self) -> Self::Output {
                // SAFETY: same type up to lifetimes, and covariant (checked
                // above), so the value is valid at `'a`.
                unsafe { reinterpret::<Self, Self::Output>(self) }
            }
            #[inline]
            unsafe fn make(from: Self::Output) -> Self {
                // SAFETY: same type up to lifetimes; the caller promises the
                // value is valid at `'static`.
                unsafe { reinterpret::<Self::Output, Self>(from) }
            }
        }
    )*};
}

/// Types with one parameter `T` that they are covariant in, the `Output`
/// holding `T::Output`; after `with closure:`, types with a second
/// parameter, a closure, which is kept.
macro_rules! impl_one_param {
    (with closure: $($($seg:ident)::+),* $(,)?) => {
        impl_covariant! {$(
            [T: Velmable<'a>, C: 'static] $($seg)::+<T, C> => $($seg)::+<T::Output, C>,
                witness $($seg)::+<&'w (), ()>;
        )*}
    };
    ($($($seg:ident)::+),* $(,)?) => {
        impl_covariant! {$(
            [T: Velmable<'a>] $($seg)::+<T> => $($seg)::+<T::Output>, witness $($seg)::+<&'w ()>;
        )*}
    };
}

/// The iterators of a collection module `m` whose elements are the
/// parameters in brackets (`[T]`, or `[K, V]` for maps): each iterator that
/// borrows the collection (`m::Iter<'static, T>`) and each that owns its
/// elements (`m::IntoIter<T>`).
#[cfg(feature = "alloc")]
macro_rules! impl_iterators {
    ($($m:ident $params:tt $(borrowing $($b:ident),+)? $(owning $($o:ident),+)?;)*) => {$(
        $($(impl_iterators!(@borrowing $m::$b $params);)+)?
        $($(impl_iterators!(@owning $m::$o $params);)+)?
    )*};
    (@borrowing $m:ident::$it:ident [$($p:ident),+]) => {
        impl_covariant! {
            [$($p: Velmable<'a>),+] $m::$it<'static, $($p),+> => $m::$it<'a, $($p::Output),+>,
                witness $m::$it<'w, $(&'w impl_iterators!(@unit $p)),+>;
        }
    };
    (@owning $m:ident::$it:ident [$($p:ident),+]) => {
        impl_covariant! {
            [$($p: Velmable<'a>),+] $m::$it<$($p),+> => $m::$it<$($p::Output),+>,
                witness $m::$it<$(&'w impl_iterators!(@unit $p)),+>;
        }
    };
    (@unit $p:ident) => { () };
}

// References and arrays.
//
// `&'static mut T` shortens only the outer lifetime: `&'a mut T` is
// covariant in `'a` and invariant in `T`, so `T` is the same `'static` type
// on both sides (`&'a mut &'a str` has no impl). `transform_mut` lends the
// value as `&'b mut &'a mut T`, so the callback may store in it any
// `&'a mut T` it can get. It captures none (it is `'static`), and a reborrow
// through the slot lives only for `'b`, shorter than `'a`. So it can store
// the reference it found, moved out and back; a reborrow of part of that
// moved-out reference, which is then the only way to that memory, since the
// moved-out original is gone when the callback returns; or a `'static` one
// (leaked). Each is a valid `&'static mut T` afterwards: unique, and to
// memory that lives for `'static`.
impl_covariant! {
    [T: ?Sized + 'static] &'static T => &'a T, witness &'w ();
    [T: ?Sized + 'static] &'static mut T => &'a mut T, witness &'w mut ();
    [T: Velmable<'a>, const N: usize] [T; N] => [T::Output; N], witness [&'w (); 1];
}

// The `core` wrappers of one value, and the ranges.
impl_one_param! {
    core::cmp::Reverse, core::num::Wrapping, core::num::Saturating, core::mem::ManuallyDrop,
    core::ops::Bound, core::ops::Range, core::ops::RangeFrom, core::ops::RangeTo,
    core::ops::RangeInclusive, core::ops::RangeToInclusive,
}

// The iterators of slices, strings and `Option`. `slice::IterMut` keeps its
// element type, as `&mut T` does, for the same reason. The split iterators
// of `str` (`Split`, `Lines`, `SplitWhitespace` and the rest) are left out:
// they hold their pattern's searcher, an associated type, which the
// compiler takes to be invariant.
impl_covariant! {
    [T: Velmable<'a>] core::slice::Iter<'static, T> => core::slice::Iter<'a, T::Output>,
        witness core::slice::Iter<'w, &'w ()>;
    [T: 'static] core::slice::IterMut<'static, T> => core::slice::IterMut<'a, T>,
        witness core::slice::IterMut<'w, ()>;
    [T: Velmable<'a>] core::slice::Chunks<'static, T> => core::slice::Chunks<'a, T::Output>,
        witness core::slice::Chunks<'w, &'w ()>;
    [T: Velmable<'a>] core::slice::ChunksExact<'static, T>
        => core::slice::ChunksExact<'a, T::Output>,
        witness core::slice::ChunksExact<'w, &'w ()>;
    [T: Velmable<'a>] core::slice::Windows<'static, T> => core::slice::Windows<'a, T::Output>,
        witness core::slice::Windows<'w, &'w ()>;
    [] core::str::Chars<'static> => core::str::Chars<'a>, witness core::str::Chars<'w>;
    [] core::str::CharIndices<'static> => core::str::CharIndices<'a>,
        witness core::str::CharIndices<'w>;
    [] core::str::Bytes<'static> => core::str::Bytes<'a>, witness core::str::Bytes<'w>;
    [] core::str::SplitAsciiWhitespace<'static> => core::str::SplitAsciiWhitespace<'a>,
        witness core::str::SplitAsciiWhitespace<'w>;
    [] core::str::EncodeUtf16<'static> => core::str::EncodeUtf16<'a>,
        witness core::str::EncodeUtf16<'w>;
    [T: Velmable<'a>] core::option::Iter<'static, T> => core::option::Iter<'a, T::Output>,
        witness core::option::Iter<'w, &'w ()>;
    [T: Velmable<'a>, const N: usize] core::array::IntoIter<T, N>
        => core::array::IntoIter<T::Output, N>,
        witness core::array::IntoIter<&'w (), 1>;
    [A: Velmable<'a>, B: Velmable<'a>] core::iter::Zip<A, B>
        => core::iter::Zip<A::Output, B::Output>,
        witness core::iter::Zip<&'w (), &'w ()>;
    [A: Velmable<'a>, B: Velmable<'a>] core::iter::Chain<A, B>
        => core::iter::Chain<A::Output, B::Output>,
        witness core::iter::Chain<&'w (), &'w ()>;
}

// `core`'s sources and adaptors. `Peekable` and `Flatten` are left out: they
// hold an item of their iterator, an associated type of their parameter.
impl_one_param! {
    core::option::IntoIter, core::iter::Empty, core::iter::Once, core::iter::Repeat,
    core::iter::Enumerate, core::iter::Skip, core::iter::Take, core::iter::StepBy,
    core::iter::Rev, core::iter::Fuse, core::iter::Cycle, core::iter::Copied, core::iter::Cloned,
}

// The adaptors that hold a closure keep it as it is: it is `'static`, so it
// captures no borrow. Called on the shorter items it must accept them, which
// a closure or `fn` taking `&str` does and one taking `&'static str` does
// not; the value is valid at `'a` either way.
impl_one_param! {
    with closure: core::iter::Map, core::iter::Filter, core::iter::FilterMap, core::iter::Inspect,
    core::iter::TakeWhile, core::iter::SkipWhile, core::iter::MapWhile,
}

impl_covariant! {
    [I: Velmable<'a>, U: IntoIterator + 'static, C: 'static] core::iter::FlatMap<I, U, C>
        => core::iter::FlatMap<I::Output, U, C>,
        witness core::iter::FlatMap<&'w (), Option<()>, ()>;
}

// The allocating containers and their iterators: covariant in their
// elements (keys and values for maps). The ordered ones keep their order,
// since a trait impl cannot depend on lifetimes, so `Ord` orders the values
// the same way at every lifetime.
#[cfg(feature = "alloc")]
impl_one_param! { Box, Rc, Vec, VecDeque, LinkedList, BinaryHeap, BTreeSet }

#[cfg(all(feature = "alloc", target_has_atomic = "ptr"))]
impl_one_param! { Arc }

#[cfg(feature = "alloc")]
impl_covariant! {
    [T: ?Sized + ToOwned + 'static] Cow<'static, T> => Cow<'a, T>, witness Cow<'w, str>;
    [T: Velmable<'a>] Box<[T]> => Box<[T::Output]>, witness Box<[&'w ()]>;
    [T: Velmable<'a>] Rc<[T]> => Rc<[T::Output]>, witness Rc<[&'w ()]>;
    [K: Velmable<'a>, V: Velmable<'a>] BTreeMap<K, V> => BTreeMap<K::Output, V::Output>,
        witness BTreeMap<&'w (), &'w ()>;
}

#[cfg(all(feature = "alloc", target_has_atomic = "ptr"))]
impl_covariant! {
    [T: Velmable<'a>] Arc<[T]> => Arc<[T::Output]>, witness Arc<[&'w ()]>;
}

#[cfg(feature = "alloc")]
impl_iterators! {
    vec [T] owning IntoIter;
    vec_deque [T] borrowing Iter owning IntoIter;
    linked_list [T] borrowing Iter owning IntoIter;
    binary_heap [T] borrowing Iter owning IntoIter;
    btree_set [T] borrowing Iter, Range owning IntoIter;
    btree_map [K, V] borrowing Iter, Keys, Values, Range owning IntoIter, IntoKeys, IntoValues;
}

// The hashed containers keep their hasher `S` as it is. A key hashes the
// same at every lifetime, for the reason the ordered ones keep their order.
#[cfg(feature = "std")]
impl_covariant! {
    [K: Velmable<'a>, V: Velmable<'a>, S: 'static] HashMap<K, V, S>
        => HashMap<K::Output, V::Output, S>,
        witness HashMap<&'w (), &'w (), ()>;
    [T: Velmable<'a>, S: 'static] HashSet<T, S> => HashSet<T::Output, S>,
        witness HashSet<&'w (), ()>;
}

#[cfg(feature = "std")]
impl_iterators! {
    hash_set [T] borrowing Iter owning IntoIter;
    hash_map [K, V] borrowing Iter, Keys, Values owning IntoIter, IntoKeys, IntoValues;
}

unsafe impl<'a, T: Velmable<'a>> Velmable<'a> for Option<T> {
    type Output = Option<T::Output>;
    impl_reinterpret_views!();
    #[inline]
    fn transform_owned(self) -> Self::Output {
        self.map(T::transform_owned)
    }
    #[inline]
    unsafe fn make(from: Self::Output) -> Self {
        // SAFETY: the caller's promise covers the contents.
        from.map(|x| unsafe { T::make(x) })
    }
}

unsafe impl<'a, T: Velmable<'a>, E: Velmable<'a>> Velmable<'a> for Result<T, E> {
    type Output = Result<T::Output, E::Output>;
    impl_reinterpret_views!();
    #[inline]
    fn transform_owned(self) -> Self::Output {
        self.map(T::transform_owned).map_err(E::transform_owned)
    }
    #[inline]
    unsafe fn make(from: Self::Output) -> Self {
        // SAFETY: the caller's promise covers the contents.
        from.map(|x| unsafe { T::make(x) })
            .map_err(|e| unsafe { E::make(e) })
    }
}

unsafe impl<'a, T: Velmable<'a>> Velmable<'a> for PhantomData<T> {
    type Output = PhantomData<T::Output>;
    impl_reinterpret_views!();
    #[inline]
    fn transform_owned(self) -> Self::Output {
        PhantomData
    }
    #[inline]
    unsafe fn make(_: Self::Output) -> Self {
        PhantomData
    }
}

macro_rules! impl_tuples {
    ($(($($t:ident $v:ident),+))*) => {$(
        unsafe impl<'a, $($t: Velmable<'a>),+> Velmable<'a> for ($($t,)+) {
            type Output = ($($t::Output,)+);
            impl_reinterpret_views!();
            #[inline]
            fn transform_owned(self) -> Self::Output {
                let ($($v,)+) = self;
                ($($t::transform_owned($v),)+)
            }
            #[inline]
            unsafe fn make(from: Self::Output) -> Self {
                let ($($v,)+) = from;
                // SAFETY: the caller's promise covers every element.
                unsafe { ($($t::make($v),)+) }
            }
        }
    )*};
}

impl_tuples! {
    (A a)
    (A a, B b)
    (A a, B b, C c)
    (A a, B b, C c, D d)
    (A a, B b, C c, D d, E e)
    (A a, B b, C c, D d, E e, G g)
    (A a, B b, C c, D d, E e, G g, H h)
    (A a, B b, C c, D d, E e, G g, H h, I i)
    (A a, B b, C c, D d, E e, G g, H h, I i, J j)
    (A a, B b, C c, D d, E e, G g, H h, I i, J j, K k)
    (A a, B b, C c, D d, E e, G g, H h, I i, J j, K k, L l)
    (A a, B b, C c, D d, E e, G g, H h, I i, J j, K k, L l, M m)
}
