//! Compiles the C++ engine (every source under engine/src/{syntax,derive,ffi})
//! into a static library that is linked into the proc-macro.
//!
//! The sources are compiled as one translation unit: most of the cost of
//! each file is parsing the standard headers, which this pays once. The
//! engine keeps its file-local names distinct so that the join compiles.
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

    let toolchain = Toolchain::detect();
    toolchain.build(&unity_path, &[&include, &src], &out_dir);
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

    fn build(&self, unity: &Path, includes: &[&Path], out_dir: &Path) {
        // Unoptimised unless the profile asks otherwise (Cargo builds
        // proc-macros at opt-level 0 by default, in release builds too): the
        // engine handles one item per call, so build time is what counts.
        let opt = env("OPT_LEVEL").unwrap_or_else(|| "0".into());
        let mut compile = command(&self.cxx);
        if self.msvc {
            let object = out_dir.join(format!("{LIB_NAME}.obj"));
            let opt = if opt == "0" { "/Od".to_owned() } else { "/O2".to_owned() };
            compile.args(["/nologo", "/std:c++20", "/EHsc", "/W0", "/c", &opt]);
            for dir in includes {
                compile.arg(format!("/I{}", dir.display()));
            }
            compile.args(&self.flags).arg(unity).arg(format!("/Fo{}", object.display()));
            run(&mut compile, "compile the engine");
            let lib = out_dir.join(format!("{LIB_NAME}.lib"));
            let mut archive = command(&self.ar);
            archive.arg("/nologo").arg(format!("/OUT:{}", lib.display())).arg(&object);
            run(&mut archive, "archive the engine");
        } else {
            let object = out_dir.join(format!("{LIB_NAME}.o"));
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
            compile.args(&self.flags).arg(unity).arg("-o").arg(&object);
            run(&mut compile, "compile the engine");
            let lib = out_dir.join(format!("lib{LIB_NAME}.a"));
            // `ar` adds to an existing archive: start afresh.
            let _ = std::fs::remove_file(&lib);
            let mut archive = command(&self.ar);
            archive.arg("crs").arg(&lib).arg(&object);
            run(&mut archive, "archive the engine");
        }
    }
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
