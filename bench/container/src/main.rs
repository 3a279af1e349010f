//! Velm against the alternatives, side by side in one run, as ratios:
//!
//! - building N records as zero-copy views kept in `Velm`s with an
//!   `Arc<str>` owner (one copy of the line each), against parsing the same
//!   lines into records of owned `String`s, and against borrowed views with
//!   no `Velm` (the text kept elsewhere);
//! - reading every record through `Velm::get` against a plain reference.
//!
//! `cargo run --release -p velm-bench [-- RECORDS REPS]`; each ratio is
//! printed as min / median / max over the repetitions.

use std::hint::black_box;
use std::sync::Arc;
use std::time::{Duration, Instant};

use serde::Deserialize;
use velm::{Velm, Velmable};

#[derive(Deserialize, Velmable)]
struct Record<'a> {
    name: &'a str,
    version: &'a str,
    description: &'a str,
    keywords: Vec<&'a str>,
    downloads: u64,
}

#[derive(Deserialize)]
struct OwnedRecord {
    name: String,
    version: String,
    description: String,
    keywords: Vec<String>,
    downloads: u64,
}

/// JSON Lines records of about 150 bytes each, deterministic.
fn input(records: usize) -> String {
    let mut out = String::new();
    for i in 0..records {
        out += &format!(
            r#"{{"name": "package-{i}", "version": "{}.{}.{}", "description": "Record number {i} of the benchmark input, with some text", "keywords": ["k{}", "text", "bench"], "downloads": {}}}"#,
            i % 7,
            i % 13,
            i % 101,
            i % 17,
            i * 37 % 100_000
        );
        out.push('\n');
    }
    out
}

fn time<T>(f: impl FnOnce() -> T) -> (Duration, T) {
    let start = Instant::now();
    let out = black_box(f());
    (start.elapsed(), out)
}

fn summary(name: &str, mut ratios: Vec<f64>) {
    ratios.sort_by(f64::total_cmp);
    let median = ratios[ratios.len() / 2];
    println!(
        "{name:<52} {:.3} / {median:.3} / {:.3}",
        ratios[0],
        ratios[ratios.len() - 1]
    );
}

fn main() {
    let mut args = std::env::args()
        .skip(1)
        .map(|a| a.parse::<usize>().expect("a number"));
    let records = args.next().unwrap_or(25_000);
    let reps = args.next().unwrap_or(11);
    let text = input(records);
    let lines: Vec<&str> = text.lines().collect();
    println!(
        "{records} records, {:.1} MB, {reps} repetitions; ratio min / median / max",
        text.len() as f64 / 1e6
    );

    let (mut build_owned, mut build_plain) = (Vec::new(), Vec::new());
    let (mut read_owned, mut read_plain) = (Vec::new(), Vec::new());
    for rep in 0..reps {
        // Each repetition runs the three variants in another order, so that
        // none always runs first (cold) or last (warm).
        let (mut velms, mut owned, mut plain) = (Vec::new(), Vec::new(), Vec::new());
        let mut build = [Duration::ZERO; 3];
        for i in 0..3 {
            match (rep + i) % 3 {
                0 => {
                    (build[0], velms) = time(|| {
                        lines
                            .iter()
                            .map(|line| {
                                Velm::<Record<'static>, Arc<str>>::try_new(Arc::from(*line), |t| {
                                    serde_json::from_str(t)
                                })
                                .unwrap()
                            })
                            .collect::<Vec<_>>()
                    })
                }
                1 => {
                    (build[1], owned) = time(|| {
                        lines
                            .iter()
                            .map(|line| serde_json::from_str::<OwnedRecord>(line).unwrap())
                            .collect::<Vec<_>>()
                    })
                }
                _ => {
                    (build[2], plain) = time(|| {
                        lines
                            .iter()
                            .map(|line| serde_json::from_str::<Record<'_>>(line).unwrap())
                            .collect::<Vec<_>>()
                    })
                }
            }
        }
        build_owned.push(build[0].as_secs_f64() / build[1].as_secs_f64());
        build_plain.push(build[0].as_secs_f64() / build[2].as_secs_f64());

        // Reads the fields of every record, many times over.
        const PASSES: usize = 20;
        fn fields(
            name: &str,
            version: &str,
            description: &str,
            keywords: usize,
            downloads: u64,
        ) -> u64 {
            downloads + (name.len() + version.len() + description.len() + keywords) as u64
        }
        fn record_fields(r: &Record<'_>) -> u64 {
            fields(r.name, r.version, r.description, r.keywords.len(), r.downloads)
        }
        let mut read = [Duration::ZERO; 3];
        let mut sums = [0u64; 3];
        for i in 0..3 {
            let which = (rep + i) % 3;
            (read[which], sums[which]) = time(|| {
                let mut sum = 0u64;
                for _ in 0..PASSES {
                    match which {
                        0 => {
                            for v in black_box(&velms) {
                                sum += record_fields(v.get());
                            }
                        }
                        1 => {
                            for r in black_box(&owned) {
                                sum += fields(
                                    &r.name,
                                    &r.version,
                                    &r.description,
                                    r.keywords.len(),
                                    r.downloads,
                                );
                            }
                        }
                        _ => {
                            for r in black_box(&plain) {
                                sum += record_fields(r);
                            }
                        }
                    }
                }
                sum
            });
        }
        assert!(sums[0] == sums[1] && sums[1] == sums[2]);
        read_owned.push(read[0].as_secs_f64() / read[1].as_secs_f64());
        read_plain.push(read[0].as_secs_f64() / read[2].as_secs_f64());
    }
    summary(
        "build: Velm (zero-copy, Arc<str> line) / owned Strings",
        build_owned,
    );
    summary("build: Velm / borrowed views without Velm", build_plain);
    summary("read: Velm::get / &OwnedRecord", read_owned);
    summary("read: Velm::get / &Record<'_>", read_plain);
}
