// `str::Split` holds its pattern's searcher, an associated type, so the
// compiler takes it to be invariant and there is no impl to rest on: it
// cannot be a view.
use velm::Velmable;

fn view<Y: for<'a> Velmable<'a>>() {}

fn main() {
    view::<std::str::Split<'static, char>>();
}
