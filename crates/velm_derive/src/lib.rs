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
//!   `Self` or the type itself) must itself implement `Velmable`, with its
//!   type at the shorter lifetime (or a subtype of it) as `Output`, and every
//!   other field must be the same `'static` type at both. Errors in either
//!   form point at the field. This serves types whose variance the compiler
//!   cannot see through, such as fields of an associated type of a type
//!   parameter. The standard types that implement `Velmable` are listed on
//!   the crate page of `velm`.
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
//! Type and const parameters are kept; bounds that name the lifetime are
//! required at every lifetime.
//!
//! Types with two or more lifetime parameters and unions are refused.
//!
//! The documentation of [`velm`](https://docs.rs/velm) describes each form,
//! the generic parameters and bounds, the attributes (including
//! `#[velm(crate = "path")]` for a crate that renamed `velm`), and what each
//! refusal means and what to do about it.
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
