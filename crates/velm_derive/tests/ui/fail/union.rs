use velm::Velmable;

#[derive(Velmable)]
union Bits {
    int: u32,
    float: f32,
}

fn main() {}
