//! [`Velm`]: a view that borrows from data, kept together with its owner.

use core::cmp::Ordering;
use core::fmt;
use core::hash::{Hash, Hasher};
use core::marker::PhantomData;
use core::mem::{self, ManuallyDrop, MaybeUninit};
use core::ptr;

use crate::{CloneOwner, Owner, Velmable};

/// An owner `O` and a view `Y` that borrows from the owner's data, in one
/// value.
///
/// `Y` is the view's type at `'static` (`Parsed<'static>`), where `'static`
/// stands for "borrowed from the owner". The view is built once by a
/// closure that reads `&*owner`, and lent out again at the lifetime of each
/// borrow of the `Velm`:
///
/// ```
/// use velm::{Velm, Velmable};
///
/// #[derive(Velmable)]
/// struct Words<'a>(Vec<&'a str>);
///
/// let text = String::from("kept next to its words");
/// let mut words: Velm<Words<'static>, String> =
///     Velm::new(text, |text| Words(text.split(' ').collect()));
/// assert_eq!(words.get().0[3], "its");
///
/// // Mapped to a part of the view: the fourth word, still borrowed.
/// words.with_mut(|words| words.0.truncate(4));
/// let word: Velm<&'static str, String> = words.map(|words, _text| words.0[3]);
/// assert_eq!(*word.get(), "its");
/// assert_eq!(word.into_owner(), "kept next to its words");
/// ```
///
/// To pass a function rather than a closure, name the view type, which the
/// compiler cannot infer from the function's return type:
/// `Velm::<Parsed<'static>, _>::new(text, parse)`.
///
/// The owner is an [`Owner`]: its data stays at one address while the
/// `Velm` moves, and nothing can change it through the shared access the
/// `Velm` allows. The view is never seen at `'static`; every method hands
/// it out at a lifetime no longer than a borrow of the `Velm`, and the view
/// is dropped before the owner.
///
/// `Velm` is `Send` or `Sync` only when both the view and the owner are: a
/// view of an `Rc`'s data stays on the `Rc`'s thread even when the view
/// itself could move. It is invariant in both `Y` and `O`.
pub struct Velm<Y, O> {
    // Always initialised; dropped by `Velm`'s own drop, before `owner`
    // (which drop glue drops after it, also when the view's drop panics).
    // A `MaybeUninit` like the owner: see `Stored` for why.
    view: MaybeUninit<Y>,
    owner: Stored<O>,
    // Variance and auto traits:
    // - `O` is kept invariant. The closures see `&'a O::Target`, whose
    //   implied bounds tell them that the lifetimes in the data's type
    //   outlive `'a`, so the view may hold captured borrows that live only
    //   that long. Those borrows stay valid only while the `Velm`'s type still
    //   names the same lifetimes: an `O` contravariant in a lifetime
    //   (`Box<fn(&'x str)>`) would let a covariant `Velm` grow `'x` to
    //   `'static` and keep the borrows after their data is gone.
    // - `Y` stands in for "borrowed from the owner", so it is kept
    //   invariant: `Velm<P<'static>, O>` never turns into `Velm<P<'x>, O>`,
    //   a type whose view claims a lifetime that has nothing to do with the
    //   owner. Users always name `Y` at `'static`, so this costs nothing.
    // - `fn(T) -> T` is `Send`, `Sync` and `Unpin`, so `Unpin` comes from
    //   `view` and `owner` alone; `Send` and `Sync` are written out below.
    _view: PhantomData<fn(Y) -> Y>,
    _owner: PhantomData<fn(O) -> O>,
}

// SAFETY: these are exactly the impls the fields would give: `MaybeUninit<T>`
// (and so `Stored<T>`) is `Send` or `Sync` when `T` is, and the
// `PhantomData`s of function pointers always are. Moving a `Velm` to another
// thread moves its view and its owner; sharing it shares `&Y` (at a shorter
// lifetime) and `&O`. Written out so that a refusal names these bounds
// instead of walking through the internals of `MaybeUninit`. A field added
// later must not make either impl claim more than its own auto traits.
unsafe impl<Y: Send, O: Send> Send for Velm<Y, O> {}
// SAFETY: as for `Send` above.
unsafe impl<Y: Sync, O: Sync> Sync for Velm<Y, O> {}

/// The owner, kept in a `MaybeUninit` so that moving the `Velm` copies its
/// bytes without asserting anything about them.
///
/// A `Box` moved or passed as a `Box` asserts unique access to its contents
/// (Stacked and Tree Borrows retag it, codegen marks it `noalias`), which
/// would invalidate the view's borrows of those contents. The contents of
/// a union are never retagged nor marked, so inside `Stored` the box is
/// plain bytes until it is read out again. Every use goes through `&O`
/// (shared: the view's borrows are shared too, and a shared borrow of the
/// box derives from its tag without invalidating siblings), except the final
/// move out or drop, both after the view is gone, and the move of a shared
/// handle (`Rc`, `Arc`) that asserts nothing about its data.
///
/// The view is in a `MaybeUninit` for the mirror reason. References inside
/// a value passed to a function are retagged and protected until the call
/// returns: were the view a plain field, `drop(velm)` or
/// `velm.into_owner()` would free or uniquely reborrow the owner's data
/// while the view's borrows of it are protected, which both models reject.
///
/// The owner is always initialised, and moved out or dropped exactly once,
/// by `into_inner` or by `Stored`'s own drop; a `Stored` made before a
/// closure runs is also the guard that drops the owner when it panics.
struct Stored<O>(MaybeUninit<O>);

impl<O> Stored<O> {
    #[inline]
    fn new(owner: O) -> Self {
        Stored(MaybeUninit::new(owner))
    }

    #[inline]
    fn get(&self) -> &O {
        // SAFETY: initialised in `new`; only `into_inner` and `drop` take it
        // out, and after either `self` is gone.
        unsafe { self.0.assume_init_ref() }
    }

    #[inline]
    fn into_inner(self) -> O {
        let this = ManuallyDrop::new(self);
        // SAFETY: initialised; `this` is never dropped, so the owner is
        // moved out exactly once.
        unsafe { this.0.assume_init_read() }
    }
}

impl<O> Drop for Stored<O> {
    fn drop(&mut self) {
        // SAFETY: initialised, and `into_inner` (the only other way out)
        // does not run this drop.
        unsafe { self.0.assume_init_drop() }
    }
}

impl<Y, O> Velm<Y, O> {
    #[inline]
    fn from_parts(view: Y, owner: Stored<O>) -> Self {
        Velm {
            view: MaybeUninit::new(view),
            owner,
            _view: PhantomData,
            _owner: PhantomData,
        }
    }

    #[inline]
    fn view(&self) -> &Y {
        // SAFETY: initialised in `from_parts`; only `into_parts` and `drop`
        // take it out, and after either `self` is gone.
        unsafe { self.view.assume_init_ref() }
    }

    /// Takes the `Velm` apart without dropping anything. The caller drops
    /// the view before the owner.
    #[inline]
    fn into_parts(self) -> (Y, Stored<O>) {
        let this = ManuallyDrop::new(self);
        // SAFETY: both are initialised, and `this` is never dropped, so each
        // is moved out exactly once.
        unsafe { (this.view.assume_init_read(), ptr::read(&this.owner)) }
    }
}

impl<Y, O> Drop for Velm<Y, O> {
    fn drop(&mut self) {
        // SAFETY: initialised, and dropped only here: `into_parts` skips this
        // drop. Drop glue drops `owner` afterwards, also if this panics.
        unsafe { self.view.assume_init_drop() }
    }
}

impl<Y, O> Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    O: Owner,
{
    /// Builds the view from the owner's data.
    ///
    /// `f` must work for every lifetime `'a` of the data, so the view can
    /// hold borrows of the data and `'static` values, but no borrow of
    /// anything shorter-lived that `f` captured. If `f` panics, the owner
    /// is dropped.
    #[inline]
    pub fn new<F>(owner: O, f: F) -> Self
    where
        F: for<'a> FnOnce(&'a O::Target) -> <Y as Velmable<'a>>::Output,
    {
        match Self::try_new(owner, |data| Ok::<_, core::convert::Infallible>(f(data))) {
            Ok(velm) => velm,
            Err(never) => match never {},
        }
    }

    /// A `Velm` whose view borrows from nothing, next to an empty owner
    /// (`O::default()`: an empty `String`, `Vec` or `Arc<str>`): a value
    /// built at run time, of the same type as views of owners' data, so
    /// both fit one collection.
    ///
    /// ```
    /// use std::borrow::Cow;
    /// use std::sync::Arc;
    /// use velm::Velm;
    ///
    /// type Name = Velm<Cow<'static, str>, Arc<str>>;
    /// let names = [
    ///     Name::new(Arc::from("parsed: ada"), |t| Cow::Borrowed(&t[8..])),
    ///     Name::from_view(Cow::Owned(format!("built {}", 1))),
    ///     Name::from_view(Cow::Borrowed("literal")),
    /// ];
    /// let shown: Vec<&str> = names.iter().map(|n| &**n.get()).collect();
    /// assert_eq!(shown, ["ada", "built 1", "literal"]);
    /// ```
    ///
    /// `view` is `Y` itself, the type at `'static`, so it can hold only
    /// borrows that live forever and data it owns; a view with owned
    /// variants (a `Cow<'static, str>` field) holds run-time data that way.
    #[inline]
    pub fn from_view(view: Y) -> Self
    where
        O: Default,
    {
        Velm::new(O::default(), move |_| view.transform_owned())
    }

    /// Builds the view from the owner's data, or fails.
    ///
    /// On `Err` the owner is dropped and the error returned. The error type
    /// does not depend on the data's lifetime, so it cannot borrow from the
    /// data: copy what it needs to say. To keep the owner on failure, share
    /// it (an `Rc` or `Arc`, cloned before the call).
    pub fn try_new<E, F>(owner: O, f: F) -> Result<Self, E>
    where
        F: for<'a> FnOnce(&'a O::Target) -> Result<<Y as Velmable<'a>>::Output, E>,
    {
        let owner = Stored::new(owner);
        let out = f(owner.get().deref())?;
        // SAFETY: `out` holds borrows of the owner's data and values that
        // outlive every lifetime `f` could have been called with, since `f`
        // is generic over it: `'static` values, or values that outlive the
        // lifetimes in the data's type (implied by `&'a O::Target`), which the
        // `Velm`'s type keeps since `O` is invariant. So it is valid for as
        // long as the data is and the `Velm` can be used.
        // The data stays at its address while `owner` moves into the `Velm`
        // and stays unchanged until `owner` is dropped (the `Owner`
        // contract; the `Velm` only ever shares the owner). Stored as `Y`,
        // the view is handed out only at lifetimes of borrows of the `Velm`,
        // and it is dropped before the owner.
        let view = unsafe { Y::make(out) };
        Ok(Velm::from_parts(view, owner))
    }

    /// The view, at the lifetime of this borrow.
    #[inline]
    pub fn get<'a>(&'a self) -> &'a <Y as Velmable<'a>>::Output {
        self.view().transform()
    }

    /// Lends the view mutably to `f`, and returns what `f` returns.
    ///
    /// `f` must accept the view at every lifetime `'o`, borrowed for every
    /// `'b` no longer than `'o`. So it can write into the view only what it
    /// took from the view or what lives forever: neither a borrow it
    /// captured nor a borrow of the view itself, which lives only for `'b`.
    /// It can neither keep the reference nor return a borrow from the view
    /// (the return type `R` names neither lifetime). It may capture local
    /// state for anything else.
    #[inline]
    pub fn with_mut<R, F>(&mut self, f: F) -> R
    where
        F: for<'b, 'o> FnOnce(&'b mut <Y as Velmable<'o>>::Output) -> R,
    {
        // The same lending with the data left unused: one unsafe block and
        // its argument, in `with_mut_and_data`.
        self.with_mut_and_data(|view, _| f(view))
    }

    /// Lends the view mutably to `f` together with the owner's data, and
    /// returns what `f` returns: to point the view at another part of the
    /// data in place.
    ///
    /// ```
    /// use velm::Velm;
    ///
    /// let mut word = Velm::<&'static str, String>::new("hello world".into(), |t| &t[..5]);
    /// word.with_mut_and_data(|word, text| *word = &text[6..]);
    /// assert_eq!(*word.get(), "world");
    /// ```
    ///
    /// As in [`with_mut`](Velm::with_mut), `f` must accept the view at every
    /// lifetime `'o`, borrowed for every `'b`; the data comes at the same
    /// `'o` as the view. So the view can take borrows of the data, but
    /// neither a borrow `f` captured, nor one of another `Velm`'s data, nor
    /// one of the view itself. The data is shared only: nothing changes it
    /// while the view borrows from it. If `f` panics, the view keeps what
    /// `f` left in it, which is valid like anything `f` could write.
    #[inline]
    pub fn with_mut_and_data<R, F>(&mut self, f: F) -> R
    where
        F: for<'b, 'o> FnOnce(&'b mut <Y as Velmable<'o>>::Output, &'o O::Target) -> R,
    {
        // The two fields are borrowed apart: the view uniquely, the owner
        // shared, as the view's own borrows of the data are.
        let view: *mut Y = self.view.as_mut_ptr();
        let data = self.owner.get().deref();
        // SAFETY: `Y::Output` is `Y` up to lifetimes (the first point of
        // `Velmable`'s contract), so the cast reference points to a valid
        // `Output`, and the covariance the contract promises makes the
        // stored value valid at the borrow's lifetime `'b`. While `f` runs
        // the `Velm` is borrowed mutably, so nothing else sees the view.
        // What `f` leaves in the view is valid at `'static` again: `f` is
        // generic over `'o`, so every value at `'o` that it can store came
        // out of the view itself, out of this owner's data (lent at `'o`:
        // a borrow the view may hold, as the data outlives the view), or is
        // `'static`. A borrow that `f` captured, or one of another `Velm`'s
        // data (lent at that `Velm`'s own generic lifetime), would have to
        // outlive every `'o`, which only `'static` data does. The view's
        // lifetime is kept apart from the borrow's `'b`: with one lifetime
        // for both (`&'b mut Output<'b>`), `f` could store a borrow of one of
        // the view's own fields in another, which dangles once the field is
        // replaced or the `Velm` moves. The reference is lent for `'b` only
        // and `R` cannot hold it.
        f(
            unsafe { &mut *view.cast::<<Y as Velmable<'_>>::Output>() },
            data,
        )
    }

    /// Replaces the view with what `f` makes of it and of the owner's data,
    /// as [`map`](Velm::map) does to a view of the same type, through
    /// `&mut self`: for a `Velm` kept in a collection.
    ///
    /// ```
    /// use velm::Velm;
    ///
    /// let mut words = vec![Velm::<Vec<&'static str>, String>::new(
    ///     "one two three".into(),
    ///     |t| t.split(' ').collect(),
    /// )];
    /// words[0].map_in_place(|mut words, _| {
    ///     words.retain(|w| w.len() == 3);
    ///     words
    /// });
    /// assert_eq!(*words[0].get(), ["one", "two"]);
    /// ```
    ///
    /// `f` must work for every lifetime `'a`, as in `map`. If it panics, the
    /// old view is dropped with `f`'s arguments and the `Velm` is left
    /// holding `Y::default()`, which borrows nothing. The default is made
    /// before the old view is taken out, so the `Velm` holds a view at every
    /// point, whatever panics.
    /// To keep the old view instead, change it through
    /// [`with_mut_and_data`](Velm::with_mut_and_data).
    pub fn map_in_place<F>(&mut self, f: F)
    where
        Y: Default,
        F: for<'a> FnOnce(
            <Y as Velmable<'a>>::Output,
            &'a O::Target,
        ) -> <Y as Velmable<'a>>::Output,
    {
        // SAFETY: the view is always initialised (see `view`).
        let slot = unsafe { self.view.assume_init_mut() };
        // The default stands in while `f` runs: a `'static` value of `Y` is
        // valid for as long as the `Velm` lives.
        let old = mem::take(slot);
        let out = f(old.transform_owned(), self.owner.get().deref());
        // SAFETY: as in `try_map`: `f` is generic over `'a`, so `out` holds
        // borrows of the owner's data (directly or through the old view) and
        // `'static` values, and the owner outlives the view.
        *slot = unsafe { Y::make(out) };
    }

    /// The owner. Shared only: its data is borrowed by the view.
    #[inline]
    pub fn owner(&self) -> &O {
        self.owner.get()
    }

    /// Drops the view and gives back the owner.
    #[inline]
    pub fn into_owner(self) -> O {
        let (view, owner) = self.into_parts();
        drop(view);
        owner.into_inner()
    }

    /// Turns the view into another view of the same data: a part of it, or
    /// something computed from it and from the owner's data.
    ///
    /// `f` must work for every lifetime `'a`, so what it returns borrows
    /// from the old view or from the data, or lives forever; a borrow that
    /// `f` captured from outside cannot get in. If `f` panics, the old view
    /// is dropped with `f`'s arguments, then the owner.
    #[inline]
    pub fn map<Z, F>(self, f: F) -> Velm<Z, O>
    where
        Z: for<'a> Velmable<'a>,
        F: for<'a> FnOnce(
            <Y as Velmable<'a>>::Output,
            &'a O::Target,
        ) -> <Z as Velmable<'a>>::Output,
    {
        match self.try_map(|view, data| Ok::<_, core::convert::Infallible>(f(view, data))) {
            Ok(velm) => velm,
            Err(never) => match never {},
        }
    }

    /// Like [`map`](Velm::map), for a closure that may fail.
    ///
    /// On `Err` the old view and the owner are dropped and the error
    /// returned; as with [`try_new`](Velm::try_new), it cannot borrow from
    /// the data. To keep the original, clone it first (a shared owner).
    pub fn try_map<Z, E, F>(self, f: F) -> Result<Velm<Z, O>, E>
    where
        Z: for<'a> Velmable<'a>,
        F: for<'a> FnOnce(
            <Y as Velmable<'a>>::Output,
            &'a O::Target,
        ) -> Result<<Z as Velmable<'a>>::Output, E>,
    {
        let (view, owner) = self.into_parts();
        let out = f(view.transform_owned(), owner.get().deref())?;
        // SAFETY: as in `try_new`: `f` is generic over `'a`, so `out` holds
        // borrows of the owner's data (directly or through the old view,
        // whose borrows are of the same data) and `'static` values. `owner`
        // keeps the data alive and unchanged, and outlives the new view.
        let view = unsafe { Z::make(out) };
        Ok(Velm::from_parts(view, owner))
    }
}

#[cfg(feature = "alloc")]
mod erase {
    use super::{Stored, Velm};
    use crate::ErasedRc;
    use alloc::rc::Rc;
    use core::any::Any;

    impl<Y, T: Any> Velm<Y, Rc<T>> {
        /// The same `Velm` with its owner's type erased: an
        /// [`ErasedRc`], the same `Rc` as `Rc<dyn Any>`, so that `Velm`s of
        /// one view type over different data types fit one collection.
        ///
        /// ```
        /// use std::rc::Rc;
        /// use velm::{ErasedRc, Velm};
        ///
        /// let text = Velm::<&'static [u8], Rc<String>>::new(Rc::new("text".into()), |t| t.as_bytes());
        /// let bytes = Velm::<&'static [u8], Rc<Vec<u8>>>::new(Rc::new(vec![1, 2]), |b| &b[1..]);
        /// let all: Vec<Velm<&'static [u8], ErasedRc>> = vec![text.erase_owner(), bytes.erase_owner()];
        /// assert_eq!(*all[1].get(), [2]);
        /// assert_eq!(all[0].owner().downcast_ref::<String>().unwrap(), "text");
        /// ```
        ///
        /// The data must be `Any`, so `'static` and sized: an `Rc<str>` or
        /// `Rc<[u8]>` cannot be erased (an `Rc<String>` or `Rc<Box<str>>`
        /// can); the owner is downcast through `owner()`.
        pub fn erase_owner(self) -> Velm<Y, ErasedRc> {
            let (view, owner) = self.into_parts();
            // The view's borrows stay valid: the erased `Rc` is the same
            // pointer to the same allocation, which it keeps alive and
            // shared; moving an `Rc` out while the view lives asserts no
            // unique access to the data, as moving a `Box` would. Nor can the view hold a borrow that is valid only as
            // long as a lifetime in `T`'s type, which the erased type would
            // forget (the closures see `T: 'a` for their `'a`): `T: Any` is
            // `'static`, so its type names no lifetime.
            let owner: ErasedRc = owner.into_inner();
            Velm::from_parts(view, Stored::new(owner))
        }
    }

    #[cfg(target_has_atomic = "ptr")]
    impl<Y, T: Any + Send + Sync> Velm<Y, alloc::sync::Arc<T>> {
        /// The same `Velm` with its owner's type erased, as for `Rc`: an
        /// [`ErasedArc`](crate::ErasedArc), the same `Arc` as
        /// `Arc<dyn Any + Send + Sync>`, so the `Velm` stays `Send` and
        /// `Sync` when its view is.
        pub fn erase_owner(self) -> Velm<Y, crate::ErasedArc> {
            let (view, owner) = self.into_parts();
            // As for `Rc`: the same allocation, and no lifetime lost.
            let owner: crate::ErasedArc = owner.into_inner();
            Velm::from_parts(view, Stored::new(owner))
        }
    }
}

/// A copy of the view next to a new handle on the same data.
///
/// The view is cloned at the lifetime of a borrow, never at `'static`: a
/// `Clone` impl written for the `'static` type alone could take the view's
/// borrows for `'static` ones and keep them.
impl<Y, O> Clone for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: Clone,
    O: CloneOwner,
{
    fn clone(&self) -> Self {
        let view = self.get().clone();
        let owner = Stored::new(self.owner().clone());
        // SAFETY: the clone impl is generic over the lifetime, so `view`
        // borrows from the data of `self`'s owner or from nothing. `owner`
        // is a handle on the same data that keeps it alive (the
        // `CloneOwner` contract) for as long as the new `Velm` lives.
        let view = unsafe { Y::make(view) };
        Velm::from_parts(view, owner)
    }
}

/// Shows the view, at the lifetime of the borrow (as `Clone` does).
impl<Y, O> fmt::Debug for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: fmt::Debug,
    O: Owner,
{
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Velm").field(self.get()).finish()
    }
}

/// Comparisons, hashing and `Display` go through the views, at the lifetime
/// of the borrows (as `Clone` does); the owners are not compared. Two
/// `Velm`s of one view type compare whatever their owner types: a
/// `Velm<Y, String>` with a `Velm<Y, Arc<str>>`.
///
/// `Hash` hashes the view alone, so it agrees with `Eq`, and a `Velm` can be
/// a key of a `HashMap` or `BTreeMap`. `Borrow` is not implemented: its
/// `&Q` would have to be one type for every borrow, while the view is
/// handed out at the borrow's lifetime. Look a key up with a `Velm` that
/// holds an equal view ([`from_view`](Velm::from_view) makes one with no
/// data to own), or key the map by a copy of what is looked up.
impl<Y, O, P> PartialEq<Velm<Y, P>> for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: PartialEq,
    O: Owner,
    P: Owner,
{
    #[inline]
    fn eq(&self, other: &Velm<Y, P>) -> bool {
        both(self, other, |a, b| a == b)
    }
}

impl<Y, O> Eq for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: Eq,
    O: Owner,
{
}

impl<Y, O, P> PartialOrd<Velm<Y, P>> for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: PartialOrd,
    O: Owner,
    P: Owner,
{
    #[inline]
    fn partial_cmp(&self, other: &Velm<Y, P>) -> Option<Ordering> {
        both(self, other, |a, b| a.partial_cmp(b))
    }
}

impl<Y, O> Ord for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: Ord,
    O: Owner,
{
    #[inline]
    fn cmp(&self, other: &Self) -> Ordering {
        both(self, other, |a, b| a.cmp(b))
    }
}

/// Both views at one lifetime, that of the shorter borrow.
#[inline]
fn both<'a, Y, O, P, R>(
    a: &'a Velm<Y, O>,
    b: &'a Velm<Y, P>,
    f: impl FnOnce(&'a <Y as Velmable<'a>>::Output, &'a <Y as Velmable<'a>>::Output) -> R,
) -> R
where
    Y: for<'x> Velmable<'x>,
    O: Owner,
    P: Owner,
{
    f(a.get(), b.get())
}

impl<Y, O> Hash for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: Hash,
    O: Owner,
{
    #[inline]
    fn hash<H: Hasher>(&self, state: &mut H) {
        self.get().hash(state);
    }
}

/// Shows the view, at the lifetime of the borrow.
impl<Y, O> fmt::Display for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: fmt::Display,
    O: Owner,
{
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self.get(), f)
    }
}

/// Serializes the view, at the lifetime of the borrow; the owner is not
/// written. There is no `Deserialize`: a view that borrows needs its owner's
/// data first. Deserialize the owner, then build the view with
/// [`Velm::new`].
#[cfg(feature = "serde")]
impl<Y, O> serde::Serialize for Velm<Y, O>
where
    Y: for<'a> Velmable<'a>,
    for<'a> <Y as Velmable<'a>>::Output: serde::Serialize,
    O: Owner,
{
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        self.get().serialize(serializer)
    }
}
