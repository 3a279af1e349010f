fn exprs(v: Vec<u32>) -> impl Iterator<Item = u32> + use<> {
    let mut total = 0u64;
    'outer: for (i, x) in v.iter().enumerate() {
        while let Some(y) = x.checked_sub(1) { if y == 0 { continue 'outer; } break; }
        total += (*x as u64) << 2 | !1 & 0xff ^ i as u64;
    }
    let closure = move |a: u32, b| -> u32 { a.pow(b) };
    let r = 0..=10;
    let t = (1, "two", 'c', b'x', br"raw", 1e-3, [1; 3]);
    let _ = loop { break 5 };
    let s = S { a: 1, ..Default::default() };
    let _ = async move { fut.await? };
    let _ = unsafe { *ptr };
    let Some(z) = opt else { return vec![].into_iter() };
    if let Ok(n) | Err(n) = res && n > 0 {}
    v.into_iter().map(|x| x * 2).filter(|&x| x > total as u32)
}
