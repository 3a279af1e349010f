//! What a [`Velm`](crate::Velm) may own: pointers and buffers whose data
//! stays put while views borrow from it.

use core::ops::Deref;
use core::pin::Pin;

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

// SAFETY: `Pin<P>` is `P` (`repr(transparent)`), and its `deref` is
// `P`'s, so it has the same data at the same address and adds no
// uniqueness. Everything that changes or moves the pointee (`as_mut`,
// `set`) takes `&mut Pin<P>`, which a `Velm` never gives out; from
// `&Pin<P>` only `&P::Target` is reachable. Pinning forbids moving the
// pointee, which the `Velm` never does (it moves the pointer only).
unsafe impl<P: Owner> Owner for Pin<P> {}
// SAFETY: `Pin<P>`'s clone is `P`'s, which shares the data.
unsafe impl<P: CloneOwner> CloneOwner for Pin<P> {}

#[cfg(all(feature = "alloc", target_has_atomic = "ptr"))]
pub use alloc_owners::ErasedArc;
#[cfg(feature = "alloc")]
pub use alloc_owners::ErasedRc;

#[cfg(feature = "alloc")]
mod alloc_owners {
    use super::{CloneOwner, Owner};
    use alloc::boxed::Box;
    use alloc::rc::Rc;
    use alloc::string::String;
    use alloc::vec::Vec;
    use core::any::Any;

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

    /// An `Rc` of any data, so that [`Velm`](crate::Velm)s whose owners
    /// hold different types (an `Rc<String>`, an `Rc<Vec<u8>>`) have one
    /// type: see [`Velm::erase_owner`](crate::Velm::erase_owner).
    pub type ErasedRc = Rc<dyn Any>;

    #[cfg(target_has_atomic = "ptr")]
    pub use atomic::ErasedArc;

    #[cfg(target_has_atomic = "ptr")]
    mod atomic {
        use super::{CloneOwner, Owner};
        use alloc::sync::Arc;
        use core::any::Any;

        /// An `Arc` of any data that can be sent and shared across threads,
        /// as [`ErasedRc`](crate::ErasedRc) is for `Rc`.
        pub type ErasedArc = Arc<dyn Any + Send + Sync>;

        // SAFETY: as for `Rc`.
        unsafe impl<T: ?Sized> Owner for Arc<T> {}
        // SAFETY: as for `Rc`.
        unsafe impl<T: ?Sized> CloneOwner for Arc<T> {}
    }
}

// SAFETY: a `Bytes` is a pointer and a length into storage it shares with
// its clones (a static slice, a promoted `Vec`, a reference-counted buffer
// or a user's owner), with a vtable that clones and drops it. Its `deref`
// is that pointer and length, which only `&mut self` methods (`advance`,
// `truncate`, `split_to`, `clear`) change, and moving it moves neither the
// storage nor the bytes. The bytes are never written while a `Bytes` points
// at them: every way back to mutable storage (`try_into_mut`, `BytesMut`'s
// and `Vec`'s `From<Bytes>`) takes a `Bytes` by value and reuses the buffer
// only for the sole handle (the others copy or fail), while a `Velm` keeps
// its own handle until the view is dropped. It holds raw pointers, no
// `&mut` or `Box`, so it asserts no uniqueness.
#[cfg(feature = "bytes")]
unsafe impl Owner for bytes::Bytes {}
// SAFETY: `Bytes::clone` shares the storage and keeps the pointer and the
// length: it increments a count or, for a `Bytes` still backed by its
// `Vec`, moves the `Vec`'s buffer, in place, under a shared count. The
// storage lives until the last handle is dropped.
#[cfg(feature = "bytes")]
unsafe impl CloneOwner for bytes::Bytes {}

/// A memory-mapped file is an owner whose data lives in the mapping.
///
/// Creating an [`Mmap`](memmap2::Mmap) is `unsafe` because the file may be
/// changed while it is mapped. For a `Velm`, the promise made there must
/// hold for as long as the `Velm` lives: no process
/// writes or truncates the file (a write would change data that views
/// borrow as unchanging, a view's validated `&str` included; a truncation
/// makes reads of the lost pages fault). Map files that nothing else
/// changes, or copy the bytes when that cannot be promised.
// SAFETY: the mapping stays at the address `mmap` returned until the `Mmap`
// is dropped (it is unmapped then), and `deref` returns that address and
// the mapped length every time; moving the `Mmap` moves only that pointer.
// Its mapping is read-only, and its safe `&self` methods (`advise`, `lock`)
// do not change the contents; what does (`unchecked_advise`, the file
// changing under the mapping) is `unsafe` to do or excluded by the promise
// made when mapping. `make_mut` and `remap` take the `Mmap` by value or by
// `&mut`, which a `Velm` never gives out.
#[cfg(feature = "memmap2")]
unsafe impl Owner for memmap2::Mmap {}
