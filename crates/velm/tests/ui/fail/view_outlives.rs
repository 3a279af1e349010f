// A view lent by `get` lives no longer than the borrow of its `Velm`.
use velm::Velm;

fn main() {
    let word: &str;
    {
        let velm = Velm::<&'static str, String>::new("one two".into(), |text| &text[..3]);
        word = *velm.get();
    }
    println!("{word}");

    let velm = Velm::<&'static str, String>::new("one two".into(), |text| &text[..3]);
    let forever: &'static str = *velm.get();
    println!("{forever}");
}
