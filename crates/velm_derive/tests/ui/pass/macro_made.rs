// Items written by `macro_rules!` reach the derive with their fragments in
// invisible groups.
use velm::Velmable;

macro_rules! record {
    ($name:ident<$lt:lifetime, $t:ident: $bound:path> { $($field:ident: $ty:ty),* $(,)? }) => {
        #[derive(Velmable, Debug, PartialEq)]
        struct $name<$lt, $t: $bound> {
            $($field: $ty),*
        }
    };
    ($name:ident<$t:ident> { $($field:ident: $ty:ty),* $(,)? }) => {
        #[derive(Velmable, Debug, PartialEq)]
        struct $name<$t> {
            $($field: $ty),*
        }
    };
}

record!(Plain<T> { value: T, count: usize });
record!(Named<'a, T: Clone> { name: &'a str, values: Vec<T> });

fn main() {
    let mut p = Plain {
        value: 'x',
        count: 1,
    };
    assert_eq!(
        p.transform(),
        &Plain {
            value: 'x',
            count: 1
        }
    );
    p.transform_mut(|p| p.count += 1);
    assert_eq!(p.count, 2);

    let n: Named<'static, u8> = Named {
        name: "n",
        values: vec![1, 2],
    };
    let view: &Named<'_, u8> = n.transform();
    assert_eq!(view.name, "n");
    let owned = n.transform_owned();
    let back: Named<'static, u8> = unsafe { Named::make(owned) };
    assert_eq!(back.values, [1, 2]);
}
