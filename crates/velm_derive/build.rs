//! Compiles the C++ engine (every source under engine/src/{syntax,derive,ffi})
//! into a static library that is linked into the proc-macro.
//!
//! The sources are compiled as one translation unit: most of the cost of
//! each file is parsing the standard headers, which this pays once. The
//! engine keeps its file-local names distinct so that the join compiles.

use std::fmt::Write as _;
use std::path::{Path, PathBuf};

const SOURCE_DIRS: [&str; 3] = ["syntax", "derive", "ffi"];

fn main() {
    let manifest_dir = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").unwrap());
    let engine = manifest_dir.join("../../engine");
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

    let base = || {
        let mut build = cc::Build::new();
        build
            .cpp(true)
            .std("c++20")
            .pic(true)
            // No debug information: the engine is debugged through its own
            // CMake build, and inside rustc it would only cost build time.
            .debug(false)
            .include(&include)
            .include(&src)
            // Users of the derive have no use for the engine's warnings; the
            // engine's own build checks them.
            .warnings(false)
            .cargo_warnings(false);
        build
    };

    let mut unity = String::new();
    for source in &sources {
        let path = source.canonicalize().unwrap_or_else(|_| source.clone());
        let path = path
            .display()
            .to_string()
            .replace('\\', "\\\\")
            .replace('"', "\\\"");
        writeln!(unity, "#include \"{path}\"").unwrap();
    }
    let unity_path = out_dir.join("velm_engine_unity.cpp");
    std::fs::write(&unity_path, unity).expect("cannot write the engine's unity source");

    base().file(&unity_path).compile("velm_engine");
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
