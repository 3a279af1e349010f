// Helpers shared by the pass cases, brought in with `include!`.

/// Moves a clone through `transform_owned` and back with `make`, and checks
/// that `transform` views the value in place.
#[allow(dead_code)]
fn round_trip<T>(value: &T)
where
    T: for<'a> ::velm::Velmable<'a> + Clone + PartialEq + ::std::fmt::Debug,
{
    let view = value.transform();
    assert!(::std::ptr::eq(view as *const _ as *const T, value));
    let back = unsafe { T::make(value.clone().transform_owned()) };
    assert_eq!(&back, value);
}

/// Holds only when `T`'s `Output` at `'s` is exactly `U`.
#[allow(dead_code)]
fn output_is<'s, T: ::velm::Velmable<'s, Output = U>, U>() {}
