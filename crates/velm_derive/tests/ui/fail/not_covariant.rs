use std::cell::Cell;
use velm::Velmable;

#[derive(Velmable)]
struct Callback<'a> {
    f: fn(&'a str),
}

#[derive(Velmable)]
struct Exclusive<'a> {
    slot: &'a mut &'a str,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct Shared<'a> {
    cell: Cell<&'a str>,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
struct NotStatic<'a, T> {
    name: &'a str,
    value: T,
}

fn needs<T: for<'a> Velmable<'a>>() {}

fn short_lived<'x>(_: &'x str) {
    needs::<NotStatic<'static, &'x str>>();
}

fn main() {}
