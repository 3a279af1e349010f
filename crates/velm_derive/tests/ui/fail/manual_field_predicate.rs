// `#[velm(prove_covariance_manually)]`: a field whose type uses both the
// lifetime and a type parameter adds its requirement to the where clause, so
// the impl exists only for type arguments that meet it.
use std::cell::Cell;
use velm::Velmable;

struct Holder<'a, T> {
    text: &'a str,
    value: T,
}

// Written by hand, only for `u8`.
unsafe impl<'a> Velmable<'a> for Holder<'static, u8> {
    type Output = Holder<'a, u8>;
    fn transform(&'a self) -> &'a Holder<'a, u8> {
        self
    }
    fn transform_owned(self) -> Holder<'a, u8> {
        self
    }
    unsafe fn make(from: Holder<'a, u8>) -> Self {
        unsafe { std::mem::transmute::<Holder<'a, u8>, Holder<'static, u8>>(from) }
    }
    fn transform_mut<F>(&'a mut self, f: F)
    where
        F: 'static + for<'b> FnOnce(&'b mut Holder<'a, u8>),
    {
        f(unsafe { &mut *(self as *mut Self as *mut Holder<'a, u8>) })
    }
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct W<'a, T> {
    h: Holder<'a, T>,
}

// Invariant in `'a`; its impl is sound because it is viewed only at
// `'static` (`Output` is `Self`). A containing type must not be reinterpreted
// at a shorter lifetime through it, so the `Output = Slot<'velm, T>`
// requirement fails for every `T`.
struct Slot<'a, T>(Cell<&'a T>);

unsafe impl<'a, T: 'static> Velmable<'a> for Slot<'static, T> {
    type Output = Self;
    fn transform(&'a self) -> &'a Self {
        self
    }
    fn transform_owned(self) -> Self {
        self
    }
    unsafe fn make(from: Self) -> Self {
        from
    }
    fn transform_mut<F>(&'a mut self, f: F)
    where
        F: 'static + for<'b> FnOnce(&'b mut Self),
    {
        f(self)
    }
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct UsesSlot<'a, T> {
    slot: Slot<'a, T>,
}

fn view<T: for<'a> Velmable<'a>>(value: &T) -> &<T as Velmable<'_>>::Output {
    value.transform()
}

fn needs<T: for<'a> Velmable<'a>>() {}

// The two rejected uses stand in functions of their own: an error found while
// type-checking a body keeps the borrow checker from looking at that body.
fn holder_u16() {
    // No impl for `Holder<'static, u16>`, so none for `W<'static, u16>`.
    needs::<W<'static, u16>>();
}

fn slot_u8() {
    // `Slot<'static, u8>` is its own `Output`, so the requirement holds only
    // at `'static`, not at every lifetime.
    needs::<UsesSlot<'static, u8>>();
}

fn main() {
    let fine: W<'static, u8> = W {
        h: Holder { text: "u8", value: 1 },
    };
    assert_eq!(view(&fine).h.text, "u8");
    needs::<W<'static, u8>>();
    holder_u16();
    slot_u8();
}
