#[derive(Velmable)]
pub struct Borrowed<'a, T: ?Sized + 'a, const N: usize = 3>
where
    T: for<'b> Fn(&'b str) -> &'b str,
{
    pub name: &'a str,
    items: [Option<&'a T>; N],
}
