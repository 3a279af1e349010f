use velm::Velmable;

#[derive(Velmable)]
struct Two<'a, 'b> {
    a: &'a str,
    b: &'b str,
}

#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum AlsoManual<'a, 'b, T> {
    A(&'a T),
    B(&'b T),
}

fn main() {}
