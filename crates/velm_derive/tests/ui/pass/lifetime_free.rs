// Types without a lifetime parameter are their own `Output`.
use std::fmt::Debug;
use velm::Velmable;

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Unit;

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Pair<T: Clone, U = u8>
where
    U: Copy,
{
    left: T,
    right: U,
}

#[derive(Velmable, Debug, PartialEq, Clone)]
enum Shape<T: Debug + Default = f64> {
    Circle(T),
    Rect { w: T, h: T },
    Empty,
}

#[derive(Velmable, Debug, PartialEq, Clone)]
struct Bounded<T, const N: usize = 2>
where
    T: Copy + Default,
    [T; 2]: Debug,
{
    items: [T; 2],
}

#[derive(Velmable)]
enum Never {}

fn round_trip<T>(mut value: T, changed: T)
where
    T: for<'a> Velmable<'a, Output = T> + Debug + PartialEq + Clone + 'static,
{
    let original = value.clone();
    assert_eq!(value.transform(), &original);
    assert!(std::ptr::eq(value.transform(), &value));
    let back = unsafe { T::make(value.clone().transform_owned()) };
    assert_eq!(back, original);
    let replacement = changed.clone();
    value.transform_mut(move |v| *v = replacement);
    assert_eq!(value, changed);
}

fn main() {
    round_trip(Unit, Unit);
    round_trip(
        Pair {
            left: String::from("a"),
            right: 1u8,
        },
        Pair {
            left: String::from("b"),
            right: 2,
        },
    );
    round_trip(
        Pair::<Vec<u8>, char> {
            left: vec![1],
            right: 'x',
        },
        Pair {
            left: vec![],
            right: 'y',
        },
    );
    round_trip(Shape::Circle(1.0), Shape::Rect { w: 2.0, h: 3.0 });
    round_trip(Shape::<i32>::Empty, Shape::Circle(4));
    round_trip::<Bounded<u8>>(Bounded { items: [1, 2] }, Bounded { items: [3, 4] });
    fn is_velmable<T: for<'a> Velmable<'a>>() {}
    is_velmable::<Never>();
}
