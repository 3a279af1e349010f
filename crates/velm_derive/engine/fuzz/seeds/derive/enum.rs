#[derive(Velmable)]
#[velm(prove_covariance_manually)]
enum Token<'s, K: Clone = u8> {
    Word(&'s str),
    Num { value: K, text: std::borrow::Cow<'s, str> },
    End = 1 << 3,
}
