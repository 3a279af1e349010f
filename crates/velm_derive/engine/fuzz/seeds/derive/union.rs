union U<'a> { a: &'a u8, b: u32 }
