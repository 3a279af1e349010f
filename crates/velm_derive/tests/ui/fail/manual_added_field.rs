// An attribute macro after the derive adds a field or variant that the
// derive never saw. The manual form's checks name every field and variant
// they saw without `..`, so the item no longer matches them: a compile
// error, never an unchecked `Cell<&'a str>` behind a reinterpretation.
use std::cell::Cell;
use velm::Velmable;
use velm_test_add_field::add_field;

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
#[add_field(extra: Cell<&'a str>)]
struct Named<'a> {
    name: &'a str,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
#[add_field(Cell<&'a str>)]
struct Tuple<'a>(&'a str);

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
#[add_field(cell: Cell<&'a str>)]
struct Empty<'a> {}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
#[add_field(Slot(Cell<&'a str>))]
enum Variants<'a> {
    Text(&'a str),
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
#[add_field(Slot(Cell<&'a str>))]
enum NoVariants<'a> {}

fn main() {}
