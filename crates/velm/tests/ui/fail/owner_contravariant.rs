// A closure that reads `&'a fn(&'x str)` may return a captured `&'x str`
// (the argument's type implies `'x: 'a`). Were `Velm` covariant in its
// owner, this `Velm` would grow `'x` to `'static` and read `local` after
// it is freed.
use velm::Velm;

fn make<'x>(local: &'x str) -> Velm<&'static str, Box<fn(&'x str)>> {
    Velm::new(Box::new((|_| ()) as fn(&'x str)), move |_| local)
}

fn main() {
    let velm: Velm<&'static str, Box<fn(&'static str)>> = {
        let local = String::from("short-lived");
        make(&local)
    };
    println!("{}", velm.get());
}
