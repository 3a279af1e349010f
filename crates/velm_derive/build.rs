//! Compiles the C++ engine (every source under engine/src/{syntax,derive,ffi})
//! into a static library that is linked into the proc-macro.
//!
//! The sources are joined into unity translation units: most of the cost of
//! a lone file is parsing the headers, which a unit pays once. With more
//! than one job, two units of about equal weight compile side by side: that
//! costs about a fifth more CPU than one unit but a third less wall time.
//! The engine keeps its file-local names distinct so that any join compiles.
//!
//! The compiler is driven directly rather than through the `cc` crate:
//! building `cc` costs more than the engine itself, and a proc-macro is
//! always built for the host, so none of its cross-compilation knowledge is
//! needed. What it would honour, this honours too: `CXX`, `CXXFLAGS`, `AR`
//! and `CXXSTDLIB` (also with a `_<target>` suffix).

use std::fmt::Write as _;
use std::path::{Path, PathBuf};
use std::process::Command;

const SOURCE_DIRS: [&str; 3] = ["syntax", "derive", "ffi"];
const LIB_NAME: &str = "velm_engine";

fn main() {
    let manifest_dir = PathBuf::from(env("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env("OUT_DIR").unwrap());
    let engine = manifest_dir.join("engine");
    let include = engine.join("include");
    let src = engine.join("src");

    println!("cargo:rerun-if-changed=build.rs");
    rerun_for_dir(&include);

    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        let dir = src.join(dir);
        rerun_for_dir(&dir);
        sources.extend(
            files_in(&dir)
                .into_iter()
                .filter(|p| p.extension().is_some_and(|e| e == "cpp")),
        );
    }
    sources.sort();

    let jobs: usize = env("NUM_JOBS").and_then(|n| n.parse().ok()).unwrap_or(1);
    let units: Vec<PathBuf> = split(&sources, if jobs > 1 { 2 } else { 1 })
        .iter()
        .enumerate()
        .map(|(i, unit)| {
            let mut text = String::new();
            for source in unit {
                let path = source.canonicalize().unwrap_or_else(|_| source.to_path_buf());
                let path = path.display().to_string().replace('\\', "\\\\").replace('"', "\\\"");
                writeln!(text, "#include \"{path}\"").unwrap();
            }
            let path = out_dir.join(format!("velm_engine_unit{i}.cpp"));
            std::fs::write(&path, text).expect("cannot write the engine's unity source");
            path
        })
        .collect();

    let toolchain = Toolchain::detect();
    toolchain.build(&units, &[&include, &src], &out_dir);
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    if let Some(stdlib) = toolchain.stdlib {
        println!("cargo:rustc-link-lib={stdlib}");
    }
}

struct Toolchain {
    msvc: bool,
    cxx: String,
    ar: String,
    flags: Vec<String>,
    stdlib: Option<String>,
}

impl Toolchain {
    fn detect() -> Self {
        let target = env("TARGET").unwrap_or_default();
        let msvc = target.ends_with("-msvc");
        let apple = target.contains("-apple-");
        let cxx = tool_env("CXX", &target).unwrap_or_else(|| (if msvc { "cl.exe" } else { "c++" }).into());
        let ar = tool_env("AR", &target).unwrap_or_else(|| (if msvc { "lib.exe" } else { "ar" }).into());
        let flags = tool_env("CXXFLAGS", &target)
            .map(|f| f.split_whitespace().map(str::to_owned).collect())
            .unwrap_or_default();
        // MSVC links its runtime by itself; elsewhere the C++ runtime is a
        // library of its own.
        let stdlib = match tool_env("CXXSTDLIB", &target) {
            Some(lib) if lib.is_empty() => None,
            Some(lib) => Some(lib),
            None if msvc => None,
            None if apple || target.contains("freebsd") || target.contains("openbsd") => Some("c++".into()),
            None => Some("stdc++".into()),
        };
        Toolchain { msvc, cxx, ar, flags, stdlib }
    }

    fn build(&self, units: &[PathBuf], includes: &[&Path], out_dir: &Path) {
        let objects: Vec<PathBuf> = std::thread::scope(|scope| {
            let compiles: Vec<_> = units
                .iter()
                .map(|unit| scope.spawn(move || self.compile(unit, includes, out_dir)))
                .collect();
            compiles.into_iter().map(|c| c.join().expect("an engine compile panicked")).collect()
        });
        let mut archive = command(&self.ar);
        let lib = if self.msvc {
            let lib = out_dir.join(format!("{LIB_NAME}.lib"));
            archive.arg("/nologo").arg(format!("/OUT:{}", lib.display()));
            lib
        } else {
            let lib = out_dir.join(format!("lib{LIB_NAME}.a"));
            archive.arg("crs").arg(&lib);
            lib
        };
        // `ar` adds to an existing archive: start afresh.
        let _ = std::fs::remove_file(&lib);
        archive.args(&objects);
        run(&mut archive, "archive the engine");
    }

    /// Compiles one unit and gives its object file.
    fn compile(&self, unit: &Path, includes: &[&Path], out_dir: &Path) -> PathBuf {
        // Unoptimised unless the profile asks otherwise (Cargo builds
        // proc-macros at opt-level 0 by default, in release builds too): the
        // engine handles one item per call, so build time is what counts.
        let opt = env("OPT_LEVEL").unwrap_or_else(|| "0".into());
        let stem = unit.file_stem().expect("unit sources have names").to_string_lossy();
        let mut compile = command(&self.cxx);
        let object;
        if self.msvc {
            object = out_dir.join(format!("{stem}.obj"));
            let opt = if opt == "0" { "/Od" } else { "/O2" };
            compile.args(["/nologo", "/std:c++20", "/EHsc", "/W0", "/c", opt]);
            for dir in includes {
                compile.arg(format!("/I{}", dir.display()));
            }
            compile.args(&self.flags).arg(unit).arg(format!("/Fo{}", object.display()));
        } else {
            object = out_dir.join(format!("{stem}.o"));
            let opt = match opt.as_str() {
                "s" | "z" => "-Os".to_owned(),
                level => format!("-O{level}"),
            };
            // No debug information: the engine is debugged through its own
            // CMake build, and inside rustc it would only cost build time.
            // Users have no use for the engine's warnings; its own build
            // checks them.
            compile.args(["-std=c++20", "-fPIC", "-ffunction-sections", "-fdata-sections", "-w", "-c", &opt]);
            for dir in includes {
                compile.arg("-I").arg(dir);
            }
            compile.args(&self.flags).arg(unit).arg("-o").arg(&object);
        }
        run(&mut compile, "compile the engine");
        object
    }
}

/// Splits the sources into `n` groups of about equal weight (heaviest first,
/// each to the lightest group), keeping the sorted order within a group.
/// A source weighs its lines of code: bytes overweigh comments and the
/// derive's templates, which cost the compiler little.
fn split(sources: &[PathBuf], n: usize) -> Vec<Vec<&Path>> {
    let weight = |p: &PathBuf| -> u64 {
        let text = std::fs::read_to_string(p).unwrap_or_default();
        text.lines()
            .map(str::trim)
            .filter(|l| !l.is_empty() && !l.starts_with("//"))
            .count() as u64
    };
    let mut by_size: Vec<(u64, usize)> = sources.iter().enumerate().map(|(i, p)| (weight(p), i)).collect();
    by_size.sort_by(|a, b| b.cmp(a));
    let mut load = vec![0u64; n];
    let mut group_of = vec![0usize; sources.len()];
    for (bytes, i) in by_size {
        let lightest = (0..n).min_by_key(|&g| load[g]).unwrap();
        load[lightest] += bytes;
        group_of[i] = lightest;
    }
    (0..n)
        .map(|g| sources.iter().zip(&group_of).filter(|(_, &h)| h == g).map(|(p, _)| p.as_path()).collect())
        .filter(|group: &Vec<&Path>| !group.is_empty())
        .collect()
}

/// `NAME_<target>`, `NAME_<target with underscores>`, then `NAME`; each read
/// is reported to Cargo so that changing it rebuilds the engine.
fn tool_env(name: &str, target: &str) -> Option<String> {
    let keys = [format!("{name}_{target}"), format!("{name}_{}", target.replace('-', "_")), name.to_owned()];
    for key in &keys {
        println!("cargo:rerun-if-env-changed={key}");
    }
    keys.iter().find_map(|key| env(key))
}

/// A command from a tool variable, which may carry a wrapper or arguments
/// (`CXX="ccache c++"`).
fn command(tool: &str) -> Command {
    let mut words = tool.split_whitespace();
    let mut command = Command::new(words.next().unwrap_or(tool));
    command.args(words);
    command
}

fn env(key: &str) -> Option<String> {
    std::env::var(key).ok()
}

fn run(command: &mut Command, what: &str) {
    let status = command
        .status()
        .unwrap_or_else(|e| panic!("cannot {what}: failed to run {command:?}: {e}"));
    if !status.success() {
        panic!("cannot {what}: {command:?} exited with {status}");
    }
}

/// Reruns the build when the directory gains or loses a file, or when any
/// file in it changes.
fn rerun_for_dir(dir: &Path) {
    println!("cargo:rerun-if-changed={}", dir.display());
    for path in files_in(dir) {
        println!("cargo:rerun-if-changed={}", path.display());
    }
}

fn files_in(dir: &Path) -> Vec<PathBuf> {
    let entries = std::fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read the engine sources in {}: {e}", dir.display()));
    entries
        .map(|entry| entry.expect("cannot list the engine sources").path())
        .filter(|path| path.is_file())
        .collect()
}
