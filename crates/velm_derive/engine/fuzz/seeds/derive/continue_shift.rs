#[matchderi]
enum Token<'s, K: con, K: co> {
      End= - c>continue << 3,
}
