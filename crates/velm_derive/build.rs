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
//!
//! A failure ends the script with one message on standard error (which
//! compiler, and what to do), not a panic: the directives for Cargo are
//! printed only once the library is built, so that a failed build shows
//! nothing but that message.

use std::fmt::Write as _;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::Mutex;

const SOURCE_DIRS: [&str; 3] = ["syntax", "derive", "ffi"];
const LIB_NAME: &str = "velm_engine";
/// The compilers known to build the engine, for the messages.
const CXX20_COMPILERS: &str = "g++ 11 or newer, or clang 13 or newer";

fn main() {
    let manifest_dir = PathBuf::from(env("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env("OUT_DIR").unwrap());
    let engine = manifest_dir.join("engine");
    let include = engine.join("include");
    let src = engine.join("src");

    // Cargo scans a directory for changes to any file below it.
    directive("rerun-if-changed=build.rs");
    directive(&format!("rerun-if-changed={}", include.display()));
    directive(&format!("rerun-if-changed={}", src.display()));

    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        let dir = src.join(dir);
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
    if let Err(message) = toolchain.build(&units, &[&include, &src], &out_dir) {
        eprintln!("error: {message}");
        std::process::exit(1);
    }
    directive(&format!("rustc-link-search=native={}", out_dir.display()));
    directive(&format!("rustc-link-lib=static={LIB_NAME}"));
    if let Some(stdlib) = &toolchain.stdlib {
        directive(&format!("rustc-link-lib={stdlib}"));
    }
    print!("{}", DIRECTIVES.lock().unwrap());
}

/// What Cargo is told, held back until the build succeeded.
static DIRECTIVES: Mutex<String> = Mutex::new(String::new());

fn directive(line: &str) {
    writeln!(DIRECTIVES.lock().unwrap(), "cargo:{line}").unwrap();
}

/// A tool from the environment or its default, and where it came from.
struct Tool {
    command: String,
    origin: String,
}

struct Toolchain {
    msvc: bool,
    cxx: Tool,
    ar: Tool,
    flags: Vec<String>,
    stdlib: Option<String>,
}

impl Toolchain {
    fn detect() -> Self {
        let target = env("TARGET").unwrap_or_default();
        let msvc = target.ends_with("-msvc");
        let apple = target.contains("-apple-");
        let tool = |name: &str, default: &str| match tool_env(name, &target) {
            Some((key, command)) => Tool { command, origin: format!("from {key}") },
            None => Tool { command: default.into(), origin: format!("the default, as {name} is not set") },
        };
        let cxx = tool("CXX", if msvc { "cl.exe" } else { "c++" });
        let ar = tool("AR", if msvc { "lib.exe" } else { "ar" });
        let flags = tool_env("CXXFLAGS", &target)
            .map(|(_, f)| f.split_whitespace().map(str::to_owned).collect())
            .unwrap_or_default();
        // MSVC links its runtime by itself; elsewhere the C++ runtime is a
        // library of its own.
        let stdlib = match tool_env("CXXSTDLIB", &target).map(|(_, lib)| lib) {
            Some(lib) if lib.is_empty() => None,
            Some(lib) => Some(lib),
            None if msvc => None,
            None if apple || target.contains("freebsd") || target.contains("openbsd") => Some("c++".into()),
            None => Some("stdc++".into()),
        };
        Toolchain { msvc, cxx, ar, flags, stdlib }
    }

    fn build(&self, units: &[PathBuf], includes: &[&Path], out_dir: &Path) -> Result<(), String> {
        let compiled: Vec<Result<PathBuf, Failure>> = std::thread::scope(|scope| {
            let compiles: Vec<_> = units
                .iter()
                .map(|unit| scope.spawn(move || self.compile(unit, includes, out_dir)))
                .collect();
            compiles.into_iter().map(|c| c.join().expect("an engine compile panicked")).collect()
        });
        // Both units fail alike when the compiler is missing or unfit: the
        // first failure is the one to explain.
        let objects = match compiled.into_iter().collect::<Result<Vec<_>, _>>() {
            Ok(objects) => objects,
            Err(failure) => return Err(self.explain_compile_failure(failure, out_dir)),
        };
        let mut archive = command(&self.ar.command);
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
        run(&mut archive).map_err(|failure| {
            let how = match failure {
                Failure::NotRun(e) => format!("could not be run: {e}"),
                Failure::Failed(output) => format!("failed:\n{}", indent(&output)),
            };
            format!(
                "velm_derive: the archiver `{}` ({}) {how}\n\
                 Set AR to the archiver that goes with the C++ compiler (`ar`, `llvm-ar`, `lib.exe`).",
                self.ar.command, self.ar.origin
            )
        })?;
        Ok(())
    }

    /// Says why a compile failed: the compiler cannot be run, it is not a
    /// C++20 compiler with these flags, or (it compiles C++20 otherwise) the
    /// engine itself did not compile, with the compiler's output.
    fn explain_compile_failure(&self, failure: Failure, out_dir: &Path) -> String {
        let cxx = &self.cxx;
        let advice = format!(
            "The derive's engine is written in C++20 and needs a C++20 compiler, such as {CXX20_COMPILERS}.\n\
             Install one, or point CXX at it, for example `CXX=g++-12 cargo build` \
             (CXXFLAGS adds flags; the engine is compiled with {}).",
            if self.msvc { "/std:c++20" } else { "-std=c++20" }
        );
        let output = match failure {
            Failure::NotRun(e) => {
                return format!(
                    "velm_derive: cannot run the C++ compiler `{}` ({}): {e}\n{advice}",
                    cxx.command, cxx.origin
                )
            }
            Failure::Failed(output) => output,
        };
        let flags = if self.flags.is_empty() { String::new() } else { format!(" with CXXFLAGS `{}`", self.flags.join(" ")) };
        match self.probe_cxx20(out_dir) {
            Err(probe) => format!(
                "velm_derive: the C++ compiler `{}` ({}){} cannot compile C++20{flags}:\n{}\n{advice}",
                cxx.command,
                cxx.origin,
                self.version().map(|v| format!(", {v},")).unwrap_or_default(),
                indent(&first_lines(&probe, 4)),
            ),
            Ok(()) => format!(
                "velm_derive: the C++ compiler `{}` ({}) compiles C++20 but failed on the engine{flags}; \
                 this is a bug of velm_derive, please report it with this output:\n{}",
                cxx.command,
                cxx.origin,
                indent(&output)
            ),
        }
    }

    /// Compiles a few lines that use what the engine needs of C++20, with
    /// the flags of the real compile; the error output when that fails.
    fn probe_cxx20(&self, out_dir: &Path) -> Result<(), String> {
        let probe = out_dir.join("velm_cxx20_probe.cpp");
        std::fs::write(
            &probe,
            "#include <string_view>\n\
             struct P { int x; friend constexpr bool operator==(P, P) = default; };\n\
             static_assert(P{1} == P{1});\n\
             static_assert(std::string_view(\"c++20\").starts_with(\"c++\"));\n",
        )
        .map_err(|e| format!("cannot write {}: {e}", probe.display()))?;
        let mut compile = command(&self.cxx.command);
        if self.msvc {
            compile.args(["/nologo", "/std:c++20", "/EHsc", "/Zs"]);
        } else {
            compile.args(["-std=c++20", "-fsyntax-only"]);
        }
        compile.args(&self.flags).arg(&probe);
        match run(&mut compile) {
            Ok(_) => Ok(()),
            Err(Failure::NotRun(e)) => Err(e.to_string()),
            Err(Failure::Failed(output)) => Err(output),
        }
    }

    /// The first line the compiler prints for `--version`, if it has one.
    fn version(&self) -> Option<String> {
        if self.msvc {
            return None;
        }
        let output = command(&self.cxx.command).arg("--version").output().ok()?;
        let text = String::from_utf8_lossy(&output.stdout);
        text.lines().next().map(str::trim).filter(|l| !l.is_empty()).map(str::to_owned)
    }

    /// Compiles one unit and gives its object file.
    fn compile(&self, unit: &Path, includes: &[&Path], out_dir: &Path) -> Result<PathBuf, Failure> {
        // Cargo builds proc-macros at opt-level 0 by default, in release
        // builds too. There the engine gets -Og, the optimisations that cost
        // the compiler least: a few percent more CPU for the crate's clean
        // build than -O0, for an engine about twice as fast (clang reads -Og
        // as -O1, which costs it more). A profile that asks for more gets
        // what it asks for.
        let opt = env("OPT_LEVEL").unwrap_or_else(|| "0".into());
        let stem = unit.file_stem().expect("unit sources have names").to_string_lossy();
        let mut compile = command(&self.cxx.command);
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
                "0" => "-Og".to_owned(),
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
        run(&mut compile)?;
        Ok(object)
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

/// `NAME_<target>`, `NAME_<target with underscores>`, then `NAME`: the
/// variable that is set and its value. Each read is reported to Cargo so
/// that changing it rebuilds the engine.
fn tool_env(name: &str, target: &str) -> Option<(String, String)> {
    let keys = [format!("{name}_{target}"), format!("{name}_{}", target.replace('-', "_")), name.to_owned()];
    for key in &keys {
        directive(&format!("rerun-if-env-changed={key}"));
    }
    keys.into_iter().find_map(|key| env(&key).map(|value| (key, value)))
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

enum Failure {
    /// The program could not be started (not found, not executable).
    NotRun(std::io::Error),
    /// It ran and failed: the command line, its exit status and its output.
    Failed(String),
}

fn run(command: &mut Command) -> Result<Output, Failure> {
    let output = command.output().map_err(Failure::NotRun)?;
    if output.status.success() {
        return Ok(output);
    }
    let mut text = format!("{command:?} exited with {}\n", output.status);
    text.push_str(&String::from_utf8_lossy(&output.stdout));
    text.push_str(&String::from_utf8_lossy(&output.stderr));
    Err(Failure::Failed(text))
}

fn first_lines(text: &str, n: usize) -> String {
    text.lines().take(n).collect::<Vec<_>>().join("\n")
}

fn indent(text: &str) -> String {
    text.trim_end().lines().map(|l| format!("    {l}")).collect::<Vec<_>>().join("\n")
}

fn files_in(dir: &Path) -> Vec<PathBuf> {
    let entries = std::fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read the engine sources in {}: {e}", dir.display()));
    entries
        .map(|entry| entry.expect("cannot list the engine sources").path())
        .filter(|path| path.is_file())
        .collect()
}
