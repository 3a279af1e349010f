//! A cache of parsed documents, each kept next to its own text.
//!
//! Package records are read from JSON Lines with serde's borrowed
//! deserialization (strings point into the text, not into copies), and a
//! mirror list is read by a small hand-written parser. Each parsed view is
//! stored with the text it borrows from in a `Velm`, many of them in a map,
//! and handed to worker threads through `Arc` owners. The same records are
//! also parsed in place from the memory-mapped file, with the mapping as
//! the owner.

use std::borrow::Cow;
use std::collections::BTreeMap;
use std::fmt;
use std::fs::File;
use std::sync::Arc;
use std::thread;

use memmap2::Mmap;
use serde::Deserialize;
use velm::{Velm, Velmable};

/// One package record; every string borrows from the record's JSON text.
#[derive(Deserialize, Velmable, Debug, Clone, PartialEq)]
struct Package<'a> {
    name: &'a str,
    version: &'a str,
    /// Borrowed unless the JSON string has escapes to decode.
    #[serde(borrow)]
    description: Cow<'a, str>,
    #[serde(borrow, default)]
    keywords: Vec<&'a str>,
    #[serde(default)]
    downloads: u64,
}

type Record = Velm<Package<'static>, Arc<str>>;

/// Every record of a memory-mapped file, next to the mapping.
type MappedRecords = Velm<Vec<Package<'static>>, Mmap>;

/// Parses one JSON line in place; the error is copied out of the text.
fn parse_record(line: &str) -> Result<Record, serde_json::Error> {
    Velm::try_new(Arc::from(line), |text| serde_json::from_str(text))
}

/// Sections of `key = value` lines, as in the mirror list.
#[derive(Velmable, Debug)]
struct Config<'a> {
    sections: Vec<Section<'a>>,
}

#[derive(Velmable, Debug)]
struct Section<'a> {
    name: &'a str,
    entries: Vec<(&'a str, &'a str)>,
}

impl<'a> Config<'a> {
    fn get(&self, section: &str, key: &str) -> Option<&'a str> {
        let section = self.sections.iter().find(|s| s.name == section)?;
        section
            .entries
            .iter()
            .find(|(k, _)| *k == key)
            .map(|(_, v)| *v)
    }
}

#[derive(Debug)]
struct ConfigError {
    line: usize,
    message: &'static str,
}

impl fmt::Display for ConfigError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "line {}: {}", self.line, self.message)
    }
}

/// The hand-written parser: `[section]` headers, `key = value` lines,
/// `#` comments and blank lines. Names and values borrow from `text`.
fn parse_config(text: &str) -> Result<Config<'_>, ConfigError> {
    let mut sections: Vec<Section<'_>> = Vec::new();
    for (index, line) in text.lines().enumerate() {
        let error = |message| ConfigError {
            line: index + 1,
            message,
        };
        let line = line.trim();
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        if let Some(name) = line.strip_prefix('[') {
            let name = name.strip_suffix(']').ok_or(error("`[` without `]`"))?;
            sections.push(Section {
                name: name.trim(),
                entries: Vec::new(),
            });
            continue;
        }
        let (key, value) = line
            .split_once('=')
            .ok_or(error("expected `key = value`"))?;
        let section = sections
            .last_mut()
            .ok_or(error("entry before the first section"))?;
        section.entries.push((key.trim(), value.trim()));
    }
    Ok(Config { sections })
}

fn main() {
    let root = concat!(env!("CARGO_MANIFEST_DIR"), "/data");

    // Many records in a map, each one owning its line of text.
    let jsonl = std::fs::read_to_string(format!("{root}/packages.jsonl")).expect("packages.jsonl");
    let mut cache: BTreeMap<String, Record> = BTreeMap::new();
    for line in jsonl.lines() {
        let record = parse_record(line).expect("a valid record");
        cache.insert(record.get().name.to_owned(), record);
    }
    println!("{} records kept next to their JSON text:", cache.len());
    for (name, record) in &cache {
        let package = record.get();
        let borrowed = match package.description {
            Cow::Borrowed(_) => "borrowed",
            Cow::Owned(_) => "decoded",
        };
        println!(
            "  {name} {}: {:?} ({borrowed}), keywords {:?}",
            package.version, package.description, package.keywords
        );
    }
    // A record made at run time, its strings its own, next to parsed ones.
    let local = Record::from_view(Package {
        name: "local",
        version: "0.0.0",
        description: Cow::Owned(format!("built at run time, after {} records", cache.len())),
        keywords: vec!["text"],
        downloads: 0,
    });
    cache.insert(local.get().name.to_owned(), local);
    match parse_record(r#"{"name": "broken", "version": 1}"#) {
        Ok(_) => unreachable!("a number is not a version"),
        Err(error) => println!("  a bad record is refused: {error}"),
    }

    // Changed in place: keywords sorted, the view still borrowing the text.
    let arena = cache.get_mut("arena").expect("arena");
    arena.with_mut(|package| package.keywords.sort_unstable());
    println!("  arena's keywords, sorted: {:?}", arena.get().keywords);

    // Across threads: each worker gets clones, which share the `Arc`'d text.
    let workers: Vec<_> = ["text", "config"]
        .into_iter()
        .map(|keyword| {
            let records: Vec<Record> = cache.values().cloned().collect();
            thread::spawn(move || {
                let matching: Vec<&Package<'_>> = records
                    .iter()
                    .map(|r| r.get())
                    .filter(|p| p.keywords.contains(&keyword))
                    .collect();
                let names: Vec<&str> = matching.iter().map(|p| p.name).collect();
                let downloads: u64 = matching.iter().map(|p| p.downloads).sum();
                format!("{keyword:?}: {} ({downloads} downloads)", names.join(", "))
            })
        })
        .collect();
    println!("keyword search on worker threads:");
    for worker in workers {
        println!("  {}", worker.join().expect("worker"));
    }

    // A record mapped to one of its fields: a view of a part of the text.
    let quoted = cache.remove("quoted").expect("quoted");
    let text = Arc::clone(quoted.owner());
    let version: Velm<&'static str, Arc<str>> = quoted.map(|package, _| package.version);
    println!(
        "mapped to its version: {:?}, {} handles on the text",
        version.get(),
        Arc::strong_count(&text)
    );

    // The same records parsed in place from the mapped file, the mapping
    // itself the owner: the views borrow it, with no copy of the text.
    let file = File::open(format!("{root}/packages.jsonl")).expect("packages.jsonl");
    // SAFETY: the example's own data file, which nothing writes or
    // truncates while it is mapped.
    let map = unsafe { Mmap::map(&file) }.expect("a mapping of packages.jsonl");
    let mapped = MappedRecords::try_new(map, |bytes| {
        let text = std::str::from_utf8(bytes).map_err(|e| e.to_string())?;
        text.lines()
            .map(serde_json::from_str)
            .collect::<Result<Vec<_>, _>>()
            .map_err(|e| e.to_string())
    })
    .expect("valid records");
    let mapping = mapped.owner().as_ptr_range();
    let inside = mapped
        .get()
        .iter()
        .all(|p| mapping.contains(&p.name.as_ptr()));
    let same: Vec<&str> = mapped
        .get()
        .iter()
        .filter(|p| cache.get(p.name).is_some_and(|r| r.get() == *p))
        .map(|p| p.name)
        .collect();
    println!(
        "{} records parsed in place from the {}-byte mapping (every name inside it: {inside}), \
         unchanged in the cache: {}",
        mapped.get().len(),
        mapped.owner().len(),
        same.join(", ")
    );

    // The hand-written parser, its view kept next to the file's text.
    let conf = std::fs::read_to_string(format!("{root}/mirrors.conf")).expect("mirrors.conf");
    let mirrors = Velm::<Config<'static>, String>::try_new(conf, parse_config).expect("config");
    println!("mirror list, {} sections:", mirrors.get().sections.len());
    for section in &mirrors.get().sections {
        println!("  [{}] {} entries", section.name, section.entries.len());
    }
    println!(
        "  asia retries {:?}, europe fallback {:?}",
        mirrors.get().get("asia", "retries"),
        mirrors.get().get("europe", "fallback")
    );
    let bad = Velm::<Config<'static>, String>::try_new("key = value".into(), parse_config);
    println!("  a bad file is refused: {}", bad.expect_err("an error"));
}
