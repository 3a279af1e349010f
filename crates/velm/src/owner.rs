//! What a [`Velm`](crate::Velm) may own: pointers and buffers whose data
//! stays put while views borrow from it.

use core::ops::Deref;

/// A value that dereferences to data at an address that does not change
/// when the value moves, and that never lets anyone change or free that
/// data while it is only shared.
///
/// A [`Velm`](crate::Velm) keeps views that borrow from `*owner` next to the
/// owner itself, and moves both together. That is sound only for owners
/// whose data lives somewhere else than the owner value: on the heap (a
/// `Box`, an `Rc`, a `Vec`) or in a `static`.
///
/// # Safety
///
/// Implementing the trait promises all of this, for as long as the value
/// lives and however often it is moved:
///
/// 1. **Stable address.** Every call of [`deref`](Deref::deref) returns a
///    reference to the same data: the same address and, for an unsized
///    target, the same length or metadata. Moving the owner does not move
///    the data. The data stays valid until the owner is dropped.
/// 2. **Shared means frozen.** Nothing reachable from `&Self` changes,
///    moves or frees the data, nor hands out a `&mut` to it; it changes
///    only through the `UnsafeCell`s it contains, as any shared data may.
///    A `Velm` never gives out `&mut Self`, so `DerefMut` and other methods
///    on `&mut self` (`Vec::push`, `String::clear`) are allowed.
/// 3. **No hidden uniqueness.** Moving or sharing the owner asserts nothing
///    about the data that a shared borrow of it would break: a `Velm` keeps
///    the owner where moving it retags nothing, but the owner itself must
///    not, say, store a `&mut` to the data in a field.
///
/// A value is *not* a sound owner when its data lives inline (an array, a
/// `SmallVec`-like buffer, `Cow<[u8; N]>`), when `&self` methods may
/// reallocate (a `Vec` inside a `RefCell`), or when its `deref` may return
/// different data over time.
pub unsafe trait Owner: Deref {}

/// An [`Owner`] whose clone shares the data of the original: the clone
/// dereferences to the same address, and the data lives until the last
/// clone is dropped.
///
/// A [`Velm`](crate::Velm) is [`Clone`] when its owner is `CloneOwner`: the
/// clone's view borrows from the same data through a new handle.
///
/// # Safety
///
/// Beyond [`Owner`]'s contract: `clone` returns a value whose `deref`
/// gives the same address as the original's, and the data stays valid as
/// long as any of them lives. `Rc` and `Arc` qualify; `Box`, `String` and
/// `Vec`, whose clones copy the data elsewhere, do not.
pub unsafe trait CloneOwner: Owner + Clone {}

// SAFETY: a `'static` reference points to the same data forever, and a
// shared reference gives no way to change it outside `UnsafeCell`.
unsafe impl<T: ?Sized> Owner for &'static T {}
// SAFETY: a copy of a reference is a reference to the same data.
unsafe impl<T: ?Sized> CloneOwner for &'static T {}

#[cfg(feature = "alloc")]
mod alloc_owners {
    use super::{CloneOwner, Owner};
    use alloc::boxed::Box;
    use alloc::rc::Rc;
    use alloc::string::String;
    use alloc::vec::Vec;

    // SAFETY: the contents live in a heap allocation that moving the box
    // does not touch (zero-sized contents at a dangling address, which is
    // as stable). Only `&mut Box` changes them. `Velm` keeps the box where a
    // move does not assert its uniqueness.
    unsafe impl<T: ?Sized> Owner for Box<T> {}

    // SAFETY: the bytes live in the string's heap buffer (or at a dangling
    // address when empty); only `&mut String` methods change or move them.
    unsafe impl Owner for String {}

    // SAFETY: as for `String`: the elements stay in the heap buffer until a
    // `&mut Vec` method reallocates or changes them.
    unsafe impl<T> Owner for Vec<T> {}

    // SAFETY: the value lives in the reference-counted allocation, which a
    // move of the handle does not touch. A shared `Rc` gives no `&mut` to it
    // (`get_mut` needs `&mut Rc` and a count of one, which the `Velm`'s own
    // handle rules out while another is used).
    unsafe impl<T: ?Sized> Owner for Rc<T> {}
    // SAFETY: a clone of an `Rc` points to the same allocation and keeps it.
    unsafe impl<T: ?Sized> CloneOwner for Rc<T> {}

    #[cfg(target_has_atomic = "ptr")]
    mod atomic {
        use super::{CloneOwner, Owner};
        use alloc::sync::Arc;

        // SAFETY: as for `Rc`.
        unsafe impl<T: ?Sized> Owner for Arc<T> {}
        // SAFETY: as for `Rc`.
        unsafe impl<T: ?Sized> CloneOwner for Arc<T> {}
    }
}
