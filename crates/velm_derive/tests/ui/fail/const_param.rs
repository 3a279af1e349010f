use velm::Velmable;

#[derive(Velmable)]
struct Buffer<const N: usize> {
    bytes: [u8; N],
}

#[derive(Velmable)]
struct View<'a, const N: usize> {
    bytes: &'a [u8; N],
}

fn main() {}
