// `str::Split` holds its pattern's searcher, an associated type, so the
// compiler takes it to be invariant and there is no impl to rest on.
use velm::Velm;

fn main() {
    let _ = Velm::<std::str::Split<'static, char>, String>::new("a,b".into(), |t| t.split(','));
}
