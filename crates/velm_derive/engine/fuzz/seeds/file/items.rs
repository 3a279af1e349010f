//! Inner doc.
#![allow(dead_code)]
use std::{collections::HashMap as Map, fmt::{self, Display}};

pub(crate) mod inner {
    pub const N: usize = 4;
}

#[derive(Debug, Clone)]
pub struct Point<T: Copy = i32> { pub x: T, y: T }

pub enum Shape<'a> { Circle { r: f64 }, Poly(&'a [Point]), Empty = 3 }

pub trait Area: Display where Self: Sized {
    type Out: Copy;
    const SIDES: u8 = 0;
    fn area(&self) -> Self::Out;
}

impl<'a> fmt::Display for Shape<'a> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Shape::Circle { r } if *r > 0.0 => write!(f, "circle {r}"),
            Shape::Poly(ps) => { for p in ps.iter() { let _ = p.x; } Ok(()) }
            _ => Ok(()),
        }
    }
}

extern "C" { fn abs(x: i32) -> i32; }
static mut COUNT: [u8; inner::N * 2] = [0; { 1 + 7 }];
type Cb = for<'b> fn(&'b str) -> Box<dyn Fn() + Send + 'b>;
macro_rules! twice { ($e:expr) => { $e + $e }; }
