//! The `Velmable` derive.
//!
//! `#[derive(Velmable)]` writes an `unsafe impl` of `velm::Velmable` for a
//! struct or enum, and makes the compiler check the claim that impl makes:
//! that the type, taken at `'static`, may be viewed, moved and mutably lent
//! as the same type at any shorter lifetime. Use it through the `velm` crate,
//! which re-exports it next to the trait:
//!
//! ```
//! use velm::Velmable;
//!
//! #[derive(Velmable)]
//! struct Message<'a> {
//!     sender: &'a str,
//!     words: Vec<&'a str>,
//! }
//!
//! let owned: Message<'static> = Message { sender: "ana", words: vec!["hi", "there"] };
//! let view: &Message<'_> = owned.transform();
//! assert_eq!(view.words.len(), 2);
//! ```
//!
//! The impl takes one of three forms:
//!
//! - A type without a lifetime parameter is its own `Output`; the impl holds
//!   when every type argument is `'static`.
//! - A type with one lifetime parameter is implemented at `'static`, with
//!   the type at the shorter lifetime as `Output`. Conversions go through the
//!   compiler's own subtyping, so a type that is not covariant in its
//!   lifetime does not compile:
//!
//! ```compile_fail
//! use velm::Velmable;
//!
//! #[derive(Velmable)]
//! struct Callback<'a> {
//!     f: fn(&'a str),
//! }
//! ```
//!
//! - With `#[velm(prove_covariance_manually)]`, covariance is checked field by
//!   field instead, on each field's type as the compiler sees it at `'static`
//!   and at the shorter lifetime: a field that uses the lifetime (or names
//!   `Self` or the type itself) must itself implement `Velmable`, with
//!   exactly its type at the shorter lifetime as `Output`, and every other
//!   field must be the same `'static` type at both. This serves types whose
//!   variance the compiler cannot see through, such as fields of an
//!   associated type of a type parameter.
//!
//! ```
//! use velm::Velmable;
//!
//! #[derive(Velmable)]
//! #[velm(prove_covariance_manually)]
//! struct Tagged<'a, T: 'static> {
//!     names: Option<&'a str>,
//!     tag: T,
//! }
//! # let t: Tagged<'static, u8> = Tagged { names: Some("x"), tag: 1 };
//! # assert_eq!(t.transform().tag, 1);
//! ```
//!
//! # Generic parameters and bounds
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
//!   at once, and is refused with an error at the binding.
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
//! Types with two or more lifetime parameters and unions are refused.
//!
//! The documentation of [`velm`](https://docs.rs/velm) describes each form,
//! the attributes (including `#[velm(crate = "path")]` for a crate that
//! renamed `velm`), and what each refusal means and what to do about it.
//!
//! The derive's engine is written in C++ and linked into this crate; this
//! crate only carries tokens to it and back.

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

/// Derives `velm::Velmable`; see the crate documentation.
#[proc_macro_derive(Velmable, attributes(velm))]
pub fn velmable_derive(input: TokenStream) -> TokenStream {
    bridge::expand(input)
}
