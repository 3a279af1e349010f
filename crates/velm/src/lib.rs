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
//! ```
//!
//! This crate implements the trait for the standard types that it can be
//! sound for: primitives, `&'static T`, and `Option`, `Result`, arrays,
//! tuples and `PhantomData` of types that implement it; with the default
//! feature `alloc`, also `String`, `Box<str>`, `Cow<'static, T>`, and `Box`
//! and `Vec` of types that implement it.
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
//! A field that uses a type parameter, also through a projection such as
//! `T::M<'a>` or `Option<<T as Family>::M<'a>>`, adds its rule to the impl's
//! where clause, so the impl exists for exactly the type arguments that meet
//! it. A lifetime-free projection in a field without the lifetime
//! (`T::Assoc`) is `'static` with `T` and adds nothing.
//!
//! Every conversion then reinterprets the value; code that never runs makes
//! the compiler check the two rules for each field of each variant, on the
//! types the fields really have (a `Self`, an alias or a macro in a field
//! is seen through). A field that uses a type parameter also puts its rule
//! in the impl's where clause, so that the impl exists only for the type
//! arguments that meet it; there the `Output` must be the field's type at
//! the shorter lifetime exactly.
//!
//! ```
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
//! shorter lifetime or a subtype of it, or a field not using the lifetime
//! whose type is not `'static` or differs at the two lifetimes, is the same
//! "borrowed data escapes" error as above, at its type. The manual form also
//! refuses covariant fields of types that do not implement `Velmable`: wrap
//! such a field in a type that derives it, or use the checked form.
//!
//! # Features and building
//!
//! - `alloc` (default): the impls for `String`, `Box`, `Vec` and `Cow`, and
//!   the owners that need an allocator (`Box`, `Rc`, `Arc`, `String`,
//!   `Vec`). Without it (`default-features = false`) the crate and the derive need
//!   only `core`.
//! - `serde`: `Serialize` for `Velm`, which writes its view.
//! - `bytes`: `bytes::Bytes` as an owner, whose clones share the data (so
//!   such a `Velm` is `Clone`); brings in `alloc`.
//! - `memmap2`: `memmap2::Mmap` as an owner, a file mapped in memory. The
//!   promise made when mapping it (nothing changes the file) must hold for
//!   as long as the `Velm` lives; brings in `alloc`.
//! - The derive's engine is written in C++20 and compiled by the build
//!   script of `velm_derive`, with the compiler named by `CXX` (default
//!   `c++`). It needs C++20 support, such as g++ 11 or clang 13 or newer.

#![no_std]
// The crate page links to the items of `alloc`, which a build without it
// does not have.
#![cfg_attr(not(feature = "alloc"), allow(rustdoc::broken_intra_doc_links))]

#[cfg(feature = "alloc")]
extern crate alloc;

#[cfg(feature = "alloc")]
use alloc::borrow::{Cow, ToOwned};
#[cfg(feature = "alloc")]
use alloc::boxed::Box;
#[cfg(feature = "alloc")]
use alloc::string::String;
#[cfg(feature = "alloc")]
use alloc::vec::Vec;
use core::marker::PhantomData;
use core::mem::{self, ManuallyDrop};

/// Derives [`Velmable`](trait@Velmable) for a struct or enum.
///
/// The [crate documentation](crate#the-derive) describes the three forms of
/// the impl, [`#[velm(prove_covariance_manually)]`](crate#proving-covariance-field-by-field),
/// [`#[velm(crate = "path")]`](crate#naming-the-crate) and
/// [what each refusal means](crate#when-the-derive-refuses).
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
#[cfg(doctest)]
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

/// Types without lifetimes: their own `Output`.
macro_rules! impl_lifetime_free {
    ($($ty:ty),* $(,)?) => {$(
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
    )*};
}

impl_lifetime_free! {
    (), bool, char, u8, u16, u32, u64, u128, usize, i8, i16, i32, i64, i128, isize, f32, f64,
    core::time::Duration, core::cmp::Ordering,
}

#[cfg(feature = "alloc")]
impl_lifetime_free! { String, Box<str> }

/// Containers whose `Output` holds `T::Output` in place of each `T`. By the
/// first point of the safety contract, the container of `T::Output` is the
/// container of `T` up to lifetimes, so views reinterpret the whole value.
macro_rules! impl_reinterpret_views {
    () => {
        #[inline]
        fn transform(&'a self) -> &'a Self::Output {
            // SAFETY: same type up to lifetimes, and covariant since every
            // `T` is.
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

unsafe impl<'a, T: ?Sized + 'static> Velmable<'a> for &'static T {
    type Output = &'a T;
    #[inline]
    fn transform(&'a self) -> &'a &'a T {
        self
    }
    #[inline]
    fn transform_owned(self) -> &'a T {
        self
    }
    #[inline]
    unsafe fn make(from: &'a T) -> Self {
        // SAFETY: the caller promises that `from` lives for 'static.
        unsafe { &*(from as *const T) }
    }
    #[inline]
    fn transform_mut<F>(&'a mut self, f: F)
    where
        F: 'static + for<'b> FnOnce(&'b mut &'a T),
    {
        // SAFETY: shared references are covariant in their lifetime.
        f(unsafe { &mut *core::ptr::from_mut(self).cast::<&'a T>() })
    }
}

#[cfg(feature = "alloc")]
unsafe impl<'a, T> Velmable<'a> for Cow<'static, T>
where
    T: ?Sized + ToOwned + 'static,
{
    type Output = Cow<'a, T>;
    #[inline]
    fn transform(&'a self) -> &'a Cow<'a, T> {
        self
    }
    #[inline]
    fn transform_owned(self) -> Cow<'a, T> {
        self
    }
    #[inline]
    unsafe fn make(from: Cow<'a, T>) -> Self {
        // SAFETY: only the lifetime changes; the caller vouches for it.
        unsafe { mem::transmute::<Cow<'a, T>, Cow<'static, T>>(from) }
    }
    #[inline]
    fn transform_mut<F>(&'a mut self, f: F)
    where
        F: 'static + for<'b> FnOnce(&'b mut Cow<'a, T>),
    {
        // SAFETY: `Cow` is covariant in its lifetime.
        f(unsafe { &mut *core::ptr::from_mut(self).cast::<Cow<'a, T>>() })
    }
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

#[cfg(feature = "alloc")]
unsafe impl<'a, T: Velmable<'a>> Velmable<'a> for Box<T> {
    type Output = Box<T::Output>;
    impl_reinterpret_views!();
    #[inline]
    fn transform_owned(self) -> Self::Output {
        // SAFETY: `T::Output` has the layout of `T`, so the allocation fits.
        unsafe { Box::from_raw(Box::into_raw(self) as *mut T::Output) }
    }
    #[inline]
    unsafe fn make(from: Self::Output) -> Self {
        // SAFETY: as above; the caller's promise covers the contents.
        unsafe { Box::from_raw(Box::into_raw(from) as *mut T) }
    }
}

#[cfg(feature = "alloc")]
unsafe impl<'a, T: Velmable<'a>> Velmable<'a> for Box<[T]> {
    type Output = Box<[T::Output]>;
    impl_reinterpret_views!();
    #[inline]
    fn transform_owned(self) -> Self::Output {
        // SAFETY: same element layout and length, so the allocation fits.
        unsafe { Box::from_raw(Box::into_raw(self) as *mut [T::Output]) }
    }
    #[inline]
    unsafe fn make(from: Self::Output) -> Self {
        // SAFETY: as above; the caller's promise covers the contents.
        unsafe { Box::from_raw(Box::into_raw(from) as *mut [T]) }
    }
}

#[cfg(feature = "alloc")]
unsafe impl<'a, T: Velmable<'a>> Velmable<'a> for Vec<T> {
    type Output = Vec<T::Output>;
    impl_reinterpret_views!();
    #[inline]
    fn transform_owned(self) -> Self::Output {
        // SAFETY: same type up to lifetimes.
        unsafe { reinterpret::<Vec<T>, Vec<T::Output>>(self) }
    }
    #[inline]
    unsafe fn make(from: Self::Output) -> Self {
        // SAFETY: as above; the caller's promise covers the contents.
        unsafe { reinterpret::<Vec<T::Output>, Vec<T>>(from) }
    }
}

unsafe impl<'a, T: Velmable<'a>, const N: usize> Velmable<'a> for [T; N] {
    type Output = [T::Output; N];
    impl_reinterpret_views!();
    #[inline]
    fn transform_owned(self) -> Self::Output {
        // SAFETY: same type up to lifetimes.
        unsafe { reinterpret::<[T; N], [T::Output; N]>(self) }
    }
    #[inline]
    unsafe fn make(from: Self::Output) -> Self {
        // SAFETY: as above; the caller's promise covers the contents.
        unsafe { reinterpret::<[T::Output; N], [T; N]>(from) }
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
