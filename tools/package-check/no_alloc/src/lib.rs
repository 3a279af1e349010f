//! A core-only crate: `velm` without its `alloc` feature, the derive in each
//! of its forms. It is built as a static library with no global allocator,
//! so rustc refuses it if anything in its graph links `alloc`.

#![no_std]

use core::marker::PhantomData;
use velm::Velmable;

#[derive(Velmable)]
pub struct Plain {
    pub count: u32,
}

#[derive(Velmable)]
pub struct Words<'a> {
    pub first: &'a str,
    pub rest: [Option<&'a str>; 2],
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
pub enum Either<'a, T: 'static> {
    Left(Option<&'a str>),
    Right(T, PhantomData<&'a ()>),
}

static TEXT: &str = "core only";

#[no_mangle]
pub extern "C" fn velm_no_alloc_check() -> usize {
    let plain = Plain { count: 3 };
    let mut words: Words<'static> = Words { first: TEXT, rest: [Some("a"), None] };
    words.transform_mut(|w| w.rest[1] = Some("b"));
    let short: Words<'_> = words.transform_owned();
    let either: Either<'static, u8> = Either::Left(Some(TEXT));
    let left = match either.transform() {
        Either::Left(Some(s)) => s.len(),
        _ => 0,
    };
    plain.transform().count as usize + short.first.len() + short.rest.iter().flatten().count() + left
}

#[panic_handler]
fn panic(_: &core::panic::PanicInfo) -> ! {
    loop {}
}
