//! Compiles the C++ engine into a static library that is linked into the
//! proc-macro.
//!
//! The script drives the compiler itself, with plain process spawning, the
//! way the ecosystem's `cc` crate would: building `cc` and its dependencies
//! cost a user's clean build more than the rest of the script, and a build
//! script cannot start before its build-dependencies are built. Only on an
//! MSVC host does it depend on `find-msvc-tools`, the small crate `cc` itself
//! uses to find cl.exe and lib.exe without a developer prompt.
//!
//! - Each tool is read from the first of `VAR_<host>`,
//!   `VAR_<host_with_underscores>`, `HOST_VAR` and `VAR` that is set (`CXX`,
//!   `AR`), else `cc`'s default: `c++` and `ar` (`g++` on windows-gnu, the
//!   mingw prefix when cross compiling to it; `g++` and `gar` on illumos and
//!   Solaris; `cl.exe` and `lib.exe` on MSVC). A value that names a file is
//!   taken whole, spaces and all; otherwise its words are the program and its
//!   arguments, and a first word that is a compiler cache (`ccache g++`)
//!   runs the compiler after it. `sccache` and the like as `RUSTC_WRAPPER`
//!   run the compiler too.
//! - The flags are `cc`'s defaults for the host (`-fPIC` but on Windows,
//!   `-m64`/`-m32`, `-ffunction-sections -fdata-sections`, the optimisation
//!   level; on Apple `-arch` and `MACOSX_DEPLOYMENT_TARGET`; `-MD`/`-MT` on
//!   MSVC), which `CRATE_CC_NO_DEFAULTS` leaves out; then `-std=c++20`, the
//!   include directories, no warnings and no debug information, the
//!   definitions, and last `CPPFLAGS` and `CXXFLAGS`, every form that is set,
//!   the least specific first, split at whitespace (as shell words with
//!   `CC_SHELL_ESCAPED_FLAGS`). Cargo reruns the script when any of these
//!   variables changes.
//! - A proc-macro runs inside rustc, so it is built for the host whatever
//!   `--target` says, and Cargo gives this script the host as `TARGET`. A
//!   compiler for another machine (a cross compiler as plain `CXX`) is
//!   caught by reading the architecture of the object it wrote, and is one
//!   error that names the variables to set, not a proc-macro that fails to
//!   load.
//! - Which C++ library to link is read back from the object too (the unit
//!   says which library's headers it saw), so libc++ is linked whenever the
//!   engine was compiled against it, with any compiler; `CXXSTDLIB` still
//!   decides, as with `cc`, and is checked against what was compiled. On
//!   windows-gnu it is linked statically, so that the proc-macro loads
//!   without the compiler's DLLs on `PATH`.
//! - The sources are joined into unity translation units, which `#include`
//!   them by their path relative to the `-I` source directory. Most of the
//!   cost of a lone file is parsing the headers, which a unit pays once.
//!   When Cargo's jobserver grants a second token, two units compile side by
//!   side, the second on that token: a little more CPU than one unit but
//!   about half the wall time. Without a free token there is one unit.
//! - At Cargo's default opt-level 0 for proc-macros the engine is built at
//!   `-Og`, but for the sources an expansion spends little time in, which
//!   the units build without optimisation (`OPTIMISED_SOURCES`): with g++
//!   a fifth less CPU than `-Og` throughout, with clang (which reads `-Og`
//!   as `-O1`) less than half, for an expansion as fast as before. A
//!   profile or `CXXFLAGS` that asks for a level gets it throughout.
//!
//! A failure ends the script with one message on standard error (which
//! compiler, from which variable, and what to do), not a panic: the
//! directives that link the library are printed only once it is built.
//!
//! The script is compiled on every clean build, so it keeps to plain
//! `Command`s, loops and [`concat`] of string parts: each closure, iterator
//! adaptor, `format!` or generic helper is code that rustc instantiates and
//! compiles anew for it (`bench/clean-build/script.py` measures what it costs).

use std::cell::RefCell;
use std::ffi::OsString;
use std::io::Write as _;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// The engine's sources the proc-macro compiles, relative to `engine/src`:
/// all but those only the CLI and the tests need (`syntax/lexer.cpp`,
/// `syntax/template_text.cpp`, `ffi/decode_output.cpp`, and the parser's
/// full grammar: `syntax/parse_expr.cpp`, `syntax/parse_file.cpp`,
/// `syntax/parse_pattern.cpp`), which the CMake build compiles with the rest.
const ENGINE_SOURCES: &[&str] = &[
    "derive/lib.cpp",
    "derive/lifetimes.cpp",
    "derive/templates_data.cpp",
    "derive/visitor.cpp",
    "ffi/entry.cpp",
    "ffi/wire.cpp",
    "syntax/containers.cpp",
    "syntax/error.cpp",
    "syntax/lexical.cpp",
    "syntax/parse.cpp",
    "syntax/parse_core.cpp",
    "syntax/parse_item.cpp",
    "syntax/parse_run.cpp",
    "syntax/parse_type.cpp",
    "syntax/print.cpp",
    "syntax/quote.cpp",
    "syntax/structure.cpp",
    "syntax/text.cpp",
    "syntax/token.cpp",
    "syntax/tree.cpp",
    "syntax/views.cpp",
    "syntax/walk.cpp",
];
/// Preprocessor definitions of every unit, `NAME` or `NAME=VALUE`. The
/// derive reads its input with the derive-only grammar, which
/// `VELM_DERIVE_ONLY` leaves as the parser's only one.
const ENGINE_DEFINES: &[&str] = &["VELM_DERIVE_ONLY"];

/// The sources where an expansion spends its time (reading and writing the
/// wire format, the parser's cursor, the tree, the token builder, memory),
/// built at the unit's optimisation level. At opt-level 0, where the script
/// chooses `-Og` itself, the others are built without optimisation: that
/// halves the cost of compiling them with clang (a third with g++), and an
/// expansion spends little time in them. A profile or `CXXFLAGS` that asks
/// for a level gets it everywhere.
///
/// With two units, the optimised one holds the entry points as well: the
/// linker takes it first from the archive (the bridge needs them first), so
/// its copies of the inline functions both objects define are the ones kept.
const OPTIMISED_SOURCES: &[&str] = &[
    "ffi/entry.cpp",
    "ffi/wire.cpp",
    "syntax/containers.cpp",
    "syntax/parse_core.cpp",
    "syntax/quote.cpp",
    "syntax/token.cpp",
    "syntax/tree.cpp",
];

/// Opens and closes the region of a unit built without optimisation, for
/// the compilers that can say so per function. The optimised sources come
/// first in a unit, so the headers they include (and the templates there)
/// keep the unit's level.
const UNOPTIMISED_BEGIN: &str = "#if defined(__clang__)
#pragma clang optimize off
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC optimize(\"O0\")
#endif
";
const UNOPTIMISED_END: &str = "#if defined(__clang__)
#pragma clang optimize on
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
";

/// Precedes, in the first unit's object, the C++ library whose headers it
/// was compiled with (see `RUNTIME_PROBE`).
const RUNTIME_MARK: &str = "velm-cxx-runtime=";

fn main() {
    let manifest_dir = PathBuf::from(env("CARGO_MANIFEST_DIR").unwrap_or_default());
    let out_dir = PathBuf::from(env("OUT_DIR").unwrap_or_default());
    let engine = manifest_dir.join("engine");
    let include = engine.join("include");
    let src = engine.join("src");

    let host = Host::from_env();
    // Cargo scans a directory for changes to any file below it.
    host.directive("rerun-if-changed=build.rs");
    host.directive_path("rerun-if-changed=", &include);
    host.directive_path("rerun-if-changed=", &src);

    let (toolchain, library) = match build_engine(&host, &include, &src, &out_dir) {
        Ok(built) => built,
        Err(message) => {
            let text = concat(&["error: ", &message, "\n"]);
            let _ = std::io::stderr().write_all(text.as_bytes());
            std::process::exit(1);
        }
    };
    host.directive_path("rustc-link-search=native=", library.parent().unwrap_or(&out_dir));
    host.directive("rustc-link-lib=static=velm_engine");
    if let Some(stdlib) = &toolchain.stdlib {
        host.directive(&concat(&["rustc-link-lib=", stdlib]));
    }
    let _ = std::io::stdout().write_all(host.directives.borrow().as_bytes());
}

/// Configures the compiler, writes the units (two with a second job) and
/// builds the library from them.
fn build_engine<'a>(
    host: &'a Host,
    include: &Path,
    src: &Path,
    out_dir: &'a Path,
) -> Result<(Toolchain<'a>, PathBuf), String> {
    let mut toolchain = Toolchain::new(host, include, src, out_dir)?;
    let second = jobs::second_token();
    let units = write_units(src, out_dir, if second.is_some() { 2 } else { 1 }, toolchain.split_levels)?;
    let library = toolchain.build(&units, second)?;
    Ok((toolchain, library))
}

/// Writes the unity units (`n` of them at most) into `out_dir`: each the
/// optimised sources first, then the others, in the unoptimised region when
/// `split_levels`; the first ends with the runtime probe. Two units with
/// `split_levels` are the optimised sources and the others, which cost
/// about the same to compile.
fn write_units(src: &Path, out_dir: &Path, n: usize, split_levels: bool) -> Result<Vec<PathBuf>, String> {
    let groups = if split_levels && n == 2 {
        let (mut optimised, mut others) = (Vec::new(), Vec::new());
        for name in ENGINE_SOURCES {
            if OPTIMISED_SOURCES.contains(name) {
                optimised.push(*name);
            } else {
                others.push(*name);
            }
        }
        vec![optimised, others]
    } else {
        split(src, ENGINE_SOURCES, n)
    };
    let mut units = Vec::new();
    for (i, group) in groups.iter().enumerate() {
        let mut text = String::new();
        for &optimised in &[true, false] {
            let mut region = false;
            for name in group {
                if OPTIMISED_SOURCES.contains(name) != optimised {
                    continue;
                }
                if !optimised && split_levels && !region {
                    text.push_str(UNOPTIMISED_BEGIN);
                    region = true;
                }
                text.push_str("#include \"");
                text.push_str(name);
                text.push_str("\"\n");
            }
            if region {
                text.push_str(UNOPTIMISED_END);
            }
        }
        if i == 0 {
            text.push_str(RUNTIME_PROBE);
        }
        let path = out_dir.join(if i == 0 { "velm_engine_unit0.cpp" } else { "velm_engine_unit1.cpp" });
        if let Err(e) = std::fs::write(&path, text.as_bytes()) {
            return Err(io_error("velm_derive: cannot write", &path, &e));
        }
        units.push(path);
    }
    Ok(units)
}

/// Ends the first unit: which C++ library's headers it was compiled with,
/// as a string in the object, for the script to read back.
const RUNTIME_PROBE: &str = r#"
#include <cstddef>
#if defined(_LIBCPP_VERSION)
#define VELM_CXX_RUNTIME "libc++"
#elif defined(__GLIBCXX__)
#define VELM_CXX_RUNTIME "libstdc++"
#elif defined(_MSVC_STL_VERSION) || defined(_CPPLIB_VER)
#define VELM_CXX_RUNTIME "msvc"
#else
#define VELM_CXX_RUNTIME "unknown"
#endif
extern "C" const char velm_engine_cxx_runtime[] = "velm-cxx-runtime=" VELM_CXX_RUNTIME ";";
"#;

/// The machine the proc-macro runs on: Cargo's `TARGET` for this script,
/// which for a proc-macro is the host even with `--target`.
struct Host {
    triple: String,
    /// `HOST` when the script builds for the machine it runs on (always, for
    /// a proc-macro), else `TARGET`: the prefix of `HOST_CXX`.
    kind: &'static str,
    arch: String,
    os: String,
    env: String,
    abi: String,
    vendor: String,
    pointer_width: String,
    big_endian: bool,
    crt_static: bool,
    /// What Cargo is told, held back until the build succeeded. The host
    /// holds it as every reader of the build's variables has the host.
    directives: RefCell<String>,
}

impl Host {
    fn from_env() -> Self {
        let triple = match env("TARGET") {
            Some(triple) => triple,
            None => env("HOST").unwrap_or_default(),
        };
        let kind = match env("HOST") {
            Some(host) if host != triple => "TARGET",
            _ => "HOST",
        };
        let mut crt_static = false;
        for feature in cfg("FEATURE").split(',') {
            crt_static |= feature == "crt-static";
        }
        Host {
            triple,
            kind,
            arch: cfg("ARCH"),
            os: cfg("OS"),
            env: cfg("ENV"),
            abi: cfg("ABI"),
            vendor: cfg("VENDOR"),
            pointer_width: cfg("POINTER_WIDTH"),
            big_endian: cfg("ENDIAN") == "big",
            crt_static,
            directives: RefCell::new(String::new()),
        }
    }

    fn directive(&self, line: &str) {
        let mut directives = self.directives.borrow_mut();
        directives.push_str("cargo:");
        directives.push_str(line);
        directives.push('\n');
    }

    fn directive_path(&self, head: &str, path: &Path) {
        self.directive(&concat(&[head, &path.to_string_lossy()]));
    }

    /// Tells Cargo to rerun the script when `key` changes.
    fn rerun_if_env_changed(&self, key: &str) {
        self.directive(&concat(&["rerun-if-env-changed=", key]));
    }

    /// As `cc` reads a yes-or-no variable.
    fn env_flag(&self, key: &str) -> bool {
        self.rerun_if_env_changed(key);
        match env(key) {
            Some(value) => is_yes(&value),
            None => false,
        }
    }

    fn msvc(&self) -> bool {
        self.env == "msvc"
    }

    fn apple(&self) -> bool {
        self.vendor == "apple"
    }

    /// `VAR_<triple>`, `VAR_<triple with underscores>`, `HOST_VAR`, `VAR`:
    /// the names `cc` reads for the host, most specific first.
    fn keys(&self, var: &str) -> [String; 4] {
        let exact = concat(&[var, "_", &self.triple]);
        let mut underscored = String::new();
        for c in exact.chars() {
            underscored.push(if c == '-' || c == '.' { '_' } else { c });
        }
        let kind = concat(&[self.kind, "_", var]);
        [exact, underscored, kind, var.to_owned()]
    }

    /// The first of [`Host::keys`] that is set, with its value; Cargo reruns
    /// the script when any of them changes.
    fn var(&self, var: &str) -> Option<(String, String)> {
        let mut found = None;
        for key in &self.keys(var) {
            self.rerun_if_env_changed(key);
            if found.is_none() {
                if let Some(value) = env(key) {
                    found = Some((key.clone(), value));
                }
            }
        }
        found
    }

    /// Every one of [`Host::keys`] that is set, the least specific first, as
    /// `cc` joins flags.
    fn flag_vars(&self, var: &str) -> Vec<(String, String)> {
        let mut set = Vec::new();
        for key in self.keys(var).iter().rev() {
            self.rerun_if_env_changed(key);
            if let Some(value) = env(key) {
                set.push((key.clone(), value));
            }
        }
        set
    }
}

fn cfg(key: &str) -> String {
    env(&concat(&["CARGO_CFG_TARGET_", key])).unwrap_or_default()
}

/// A program with its arguments and environment.
struct Tool {
    /// A compiler cache that runs the program (`ccache` of `CXX=ccache g++`,
    /// or sccache from `RUSTC_WRAPPER`).
    wrapper: Option<PathBuf>,
    program: PathBuf,
    args: Vec<OsString>,
    env: Vec<(OsString, OsString)>,
}

impl Tool {
    fn named(program: &str) -> Tool {
        Tool { wrapper: None, program: PathBuf::from(program), args: Vec::new(), env: Vec::new() }
    }

    /// The first form of `var` that is set, as `cc` reads a tool: a value
    /// that names a file is the program, spaces and all; otherwise the first
    /// word is, or the second after a compiler cache, and the rest are its
    /// arguments. Gives, for the messages, the variable that named it and
    /// its value.
    fn from_env(host: &Host, var: &str) -> Option<(Tool, String, String)> {
        let (key, value) = host.var(var)?;
        let trimmed = value.trim();
        if trimmed.is_empty() {
            return None;
        }
        if let Some(program) = existing_file(trimmed) {
            return Some((Tool { program, ..Tool::named("") }, key, value));
        }
        let mut words = trimmed.split_whitespace();
        let first = words.next().unwrap_or_default();
        let mut tool = Tool::named(first);
        for word in words {
            tool.arg(word);
        }
        if !tool.args.is_empty() && is_compiler_cache(host, first) {
            tool.wrapper = Some(tool.program);
            tool.program = PathBuf::from(tool.args.remove(0));
        }
        Some((tool, key, value))
    }

    /// The command, with the wrapper in front.
    fn command(&self) -> Command {
        let mut command = match &self.wrapper {
            Some(wrapper) => {
                let mut command = Command::new(wrapper);
                command.arg(&self.program);
                command
            }
            None => Command::new(&self.program),
        };
        command.args(&self.args);
        self.set_env(&mut command);
        command
    }

    /// The program alone, with its environment but not its arguments, which
    /// could make a question to it fail.
    fn bare(&self) -> Command {
        let mut command = Command::new(&self.program);
        self.set_env(&mut command);
        command
    }

    fn set_env(&self, command: &mut Command) {
        for (key, value) in &self.env {
            command.env(key, value);
        }
    }

    /// The program as the messages name it, after its wrapper.
    fn display(&self) -> String {
        let mut text = String::new();
        if let Some(wrapper) = &self.wrapper {
            text.push_str(&wrapper.to_string_lossy());
            text.push(' ');
        }
        text.push_str(&self.program.to_string_lossy());
        text
    }

    fn stem(&self) -> String {
        self.program.file_stem().unwrap_or_default().to_string_lossy().to_ascii_lowercase()
    }

    fn arg(&mut self, arg: &str) {
        self.args.push(OsString::from(arg));
    }
}

/// `value` as the path of a file (with `.exe` on Windows), if it is one.
fn existing_file(value: &str) -> Option<PathBuf> {
    let path = PathBuf::from(value);
    if path.exists() {
        return Some(path);
    }
    if cfg!(windows) {
        let mut exe = OsString::from(value);
        exe.push(".exe");
        let exe = PathBuf::from(exe);
        return exe.exists().then_some(exe);
    }
    None
}

/// The compiler caches `cc` lets run the compiler named after them.
fn is_compiler_cache(host: &Host, word: &str) -> bool {
    let stem = Path::new(word).file_stem().unwrap_or_default().to_string_lossy().to_ascii_lowercase();
    host.rerun_if_env_changed("CC_KNOWN_WRAPPER_CUSTOM");
    let custom = env("CC_KNOWN_WRAPPER_CUSTOM").unwrap_or_default();
    ["ccache", "distcc", "sccache", "icecc", "cachepot", "buildcache", "kache"].contains(&stem.as_str())
        || (!custom.is_empty() && custom.to_ascii_lowercase() == stem)
}

/// `RUSTC_WRAPPER`, when it is a cache that also runs C++ compilers.
fn rustc_wrapper() -> Option<PathBuf> {
    let wrapper = PathBuf::from(env("RUSTC_WRAPPER")?);
    let stem = wrapper.file_stem()?.to_string_lossy().to_ascii_lowercase();
    ["sccache", "cachepot", "buildcache", "kache"].contains(&stem.as_str()).then_some(wrapper)
}

/// Whether a yes-or-no variable's value says yes, as `cc` reads it.
fn is_yes(value: &str) -> bool {
    !matches!(value, "" | "0" | "false" | "no")
}

/// An MSVC tool found in Visual Studio's installation, with the environment
/// it needs (`INCLUDE`, `LIB`, `PATH`).
#[cfg(target_env = "msvc")]
fn msvc_tool(host: &Host, exe: &str) -> Option<Tool> {
    let found = find_msvc_tools::find_tool(&host.triple, exe)?;
    let env = found.env().into_iter().cloned().collect();
    Some(Tool { wrapper: None, program: found.path().to_owned(), args: Vec::new(), env })
}

/// Only an MSVC host has Visual Studio's tools to find.
#[cfg(not(target_env = "msvc"))]
fn msvc_tool(_host: &Host, _exe: &str) -> Option<Tool> {
    None
}

/// The compiler configured for the engine, and what to link.
struct Toolchain<'a> {
    host: &'a Host,
    /// The compiler with every flag but the unit and the object.
    cxx: Tool,
    /// cl.exe or clang-cl: MSVC's options.
    msvc_like: bool,
    /// Which variable named the compiler: `from CXX`, or the default.
    cxx_origin: String,
    out_dir: &'a Path,
    stdlib: Option<String>,
    /// Whether the sources outside `OPTIMISED_SOURCES` are built without
    /// optimisation.
    split_levels: bool,
}

impl<'a> Toolchain<'a> {
    fn new(host: &'a Host, include: &Path, src: &Path, out_dir: &'a Path) -> Result<Self, String> {
        let (mut cxx, cxx_origin) = match Tool::from_env(host, "CXX") {
            Some((tool, key, _)) => (tool, concat(&["from ", &key])),
            None => (default_cxx(host), String::from("the default, as CXX is not set")),
        };
        if cxx.wrapper.is_none() {
            cxx.wrapper = rustc_wrapper();
        }
        let stem = cxx.stem();
        let clang_cl = stem.ends_with("clang-cl");
        let msvc_like = host.msvc() && (clang_cl || stem == "cl");
        if clang_cl && cxx.env.is_empty() {
            // clang-cl finds Visual Studio's headers and libraries through
            // the environment cl.exe gets.
            if let Some(cl) = msvc_tool(host, "cl.exe") {
                cxx.env = cl.env;
            }
        }
        let mut toolchain = Toolchain { host, cxx, msvc_like, cxx_origin, out_dir, stdlib: None, split_levels: false };
        toolchain.add_flags(include, src)?;
        Ok(toolchain)
    }

    /// The flags in `cc`'s order: its defaults, the standard, the include
    /// directories, no warnings, the script's own, the definitions, and the
    /// user's `CPPFLAGS` and `CXXFLAGS`, which so have the last word.
    fn add_flags(&mut self, include: &Path, src: &Path) -> Result<(), String> {
        let host = self.host;
        let opt_level = match env("OPT_LEVEL") {
            Some(level) => level,
            None => String::from("0"),
        };
        let defaults = !host.env_flag("CRATE_CC_NO_DEFAULTS");
        let cxx = &mut self.cxx;
        if self.msvc_like {
            // English messages, which the script quotes.
            if !cxx.stem().ends_with("clang-cl") {
                cxx.env.push((OsString::from("VSLANG"), OsString::from("1033")));
            }
            for key in &["INCLUDE", "EXTERNAL_INCLUDE", "CL", "_CL_", "LIBPATH", "CC_PREFER_CLANG_CL_OVER_MSVC"] {
                host.rerun_if_env_changed(key);
            }
            if defaults {
                cxx.arg("-nologo");
                cxx.arg(if host.crt_static { "-MT" } else { "-MD" });
                match opt_level.as_str() {
                    "z" | "s" | "1" => cxx.arg("-O1"),
                    "2" | "3" => cxx.arg("-O2"),
                    _ => {}
                }
                cxx.arg("-Brepro");
                if cxx.stem().ends_with("clang-cl") {
                    cxx.arg(&concat(&["--target=", &host.triple]));
                    if host.arch == "x86" {
                        cxx.arg("-arch:SSE2");
                    }
                } else if host.triple.starts_with("i586") {
                    cxx.arg("-arch:IA32");
                }
                if host.arch == "arm" {
                    cxx.arg("-D_ARM_WINAPI_PARTITION_DESKTOP_SDK_AVAILABLE=1");
                }
            }
            cxx.arg("-std:c++20");
        } else {
            cxx.env.push((OsString::from("LC_ALL"), OsString::from("C")));
            for key in &[
                "CPATH",
                "C_INCLUDE_PATH",
                "CPLUS_INCLUDE_PATH",
                "COMPILER_PATH",
                "SOURCE_DATE_EPOCH",
                "GCC_EXEC_PREFIX",
                "CCC_OVERRIDE_OPTIONS",
                "CLANG_NO_DEFAULT_CONFIG",
            ] {
                host.rerun_if_env_changed(key);
            }
            if defaults {
                // At opt-level 0 the script's -Og below stands alone.
                match opt_level.as_str() {
                    "0" => {}
                    // g++ 11 has no -Oz.
                    "z" => cxx.arg("-Os"),
                    level => cxx.arg(&concat(&["-O", level])),
                }
                cxx.arg("-ffunction-sections");
                cxx.arg("-fdata-sections");
                if !matches!(host.os.as_str(), "windows" | "none" | "uefi") {
                    cxx.arg("-fPIC");
                }
                if host.arch == "x86" {
                    cxx.arg("-m32");
                } else if host.abi == "x32" {
                    cxx.arg("-mx32");
                } else if host.arch == "x86_64" || host.arch == "powerpc64" {
                    cxx.arg("-m64");
                }
                if matches!(host.os.as_str(), "solaris" | "illumos") {
                    cxx.arg("-D_REENTRANT");
                }
                if host.apple() {
                    apple_flags(host, cxx);
                }
            }
            cxx.arg("-std=c++20");
        }
        for dir in &[include, src] {
            cxx.arg("-I");
            cxx.args.push(dir.as_os_str().to_owned());
        }
        if self.msvc_like {
            cxx.arg("-W0");
            cxx.arg("-EHsc");
            cxx.arg("-utf-8");
        } else {
            cxx.arg("-w");
            // Cargo builds proc-macros at opt-level 0 by default, in release
            // builds too; a profile that asks for more gets what it asks for.
            if opt_level == "0" {
                cxx.arg("-Og");
                self.split_levels = true;
            }
        }
        for define in ENGINE_DEFINES {
            cxx.arg(&concat(&["-D", define]));
        }
        let user_flags = cxx.args.len();
        let shell_words = host.env_flag("CC_SHELL_ESCAPED_FLAGS");
        for var in &["CPPFLAGS", "CXXFLAGS"] {
            for (key, value) in &host.flag_vars(var) {
                if !shell_words {
                    for word in value.split_ascii_whitespace() {
                        cxx.arg(word);
                    }
                    continue;
                }
                let Some(words) = split_shell_words(value) else {
                    return Err(concat(&[
                        "velm_derive: ",
                        key,
                        " has an unterminated quote or a trailing backslash: `",
                        value,
                        "` (CC_SHELL_ESCAPED_FLAGS reads it as shell words)",
                    ]));
                };
                for word in &words {
                    cxx.arg(word);
                }
            }
        }
        // Flags of the user's that set a level have the last word everywhere.
        for arg in &cxx.args[user_flags..] {
            if arg.to_string_lossy().starts_with("-O") {
                self.split_levels = false;
            }
        }
        Ok(())
    }

    /// Compiles the units (the second on the jobserver's token, beside the
    /// first), checks what they were compiled for, and archives them.
    fn build(&mut self, units: &[PathBuf], mut second: Option<jobs::Token>) -> Result<PathBuf, String> {
        let mut objects = Vec::new();
        let mut running = Vec::new();
        for unit in units {
            let object = self.object_of(unit);
            let mut compile = self.cxx.command();
            compile.arg("-c").arg(unit);
            if self.msvc_like {
                let mut out = OsString::from("-Fo");
                out.push(&object);
                compile.arg(out);
            } else {
                compile.arg("-o").arg(&object);
            }
            running.push(start(compile));
            objects.push(object);
        }
        // The last unit first: its token goes back as soon as it is done.
        // Both units fail alike when the compiler is missing or unfit: the
        // first unit's failure is the one to explain.
        let mut failure = None;
        while let Some(started) = running.pop() {
            let result = started.and_then(finish);
            // `running` now holds the units before this one.
            if running.len() == 1 {
                drop(second.take());
            }
            if let Err(f) = result {
                failure = Some(f);
            }
        }
        drop(second);
        if let Some(failure) = failure {
            return Err(self.explain_compile_failure(failure));
        }
        let runtime = self.check_object(&objects[0])?;
        self.stdlib = self.choose_stdlib(runtime.as_deref())?;
        self.archive(&objects)
    }

    fn object_of(&self, unit: &Path) -> PathBuf {
        unit.with_extension(if self.msvc_like { "obj" } else { "o" })
    }

    /// `ar crs` (or `lib.exe -out:`) of the objects into a new library.
    fn archive(&self, objects: &[PathBuf]) -> Result<PathBuf, String> {
        let host = self.host;
        let (mut ar, origin) = match Tool::from_env(host, "AR") {
            Some((tool, key, value)) => (tool, concat(&["`", &value, "` from ", &key])),
            None => (default_ar(host), String::from("the default, as AR is not set")),
        };
        let flags = host.flag_vars("ARFLAGS");
        for (_, value) in &flags {
            for word in value.split_ascii_whitespace() {
                ar.arg(word);
            }
        }
        let lib_exe = host.msvc() && find(ar.stem().as_bytes(), b"llvm-ar").is_none();
        // rustc looks for `velm_engine.lib` on MSVC, whichever tool wrote it.
        let library = self.out_dir.join(if host.msvc() { "velm_engine.lib" } else { "libvelm_engine.a" });
        // Both add to a library that exists.
        let _ = std::fs::remove_file(&library);
        let mut command = ar.command();
        if lib_exe {
            let mut out = OsString::from("-out:");
            out.push(&library);
            command.arg(out);
            if flags.is_empty() {
                command.arg("-nologo");
            }
        } else {
            // Apple's ar writes no dates then, for a reproducible library.
            command.env("ZERO_AR_DATE", "1");
            command.arg("crs").arg(&library);
        }
        command.args(objects);
        if let Err(failure) = start(command).and_then(finish) {
            let output = match failure {
                Failure::NotRun(e) => e.to_string(),
                Failure::Failed(output) => output.trim_end().to_owned(),
            };
            return Err(concat(&[
                "velm_derive: the archiver (",
                &origin,
                ") failed: ",
                &output,
                "\nSet HOST_AR (or AR) to the archiver that goes with the C++ compiler \
                 (`ar`, `llvm-ar`, `lib.exe`).",
            ]));
        }
        check_archive(host, &library, &origin)?;
        Ok(library)
    }

    /// The object must be for the machine rustc runs on; gives the C++
    /// library its unit saw, if the object names it.
    fn check_object(&self, object: &Path) -> Result<Option<String>, String> {
        let bytes = match std::fs::read(object) {
            Ok(bytes) => bytes,
            Err(e) => return Err(io_error("velm_derive: cannot read", object, &e)),
        };
        if let Some(found) = object_machine(&bytes) {
            if !found.fits(self.host) {
                return Err(self.wrong_machine(&found.describe()));
            }
        }
        let Some(at) = find(&bytes, RUNTIME_MARK.as_bytes()) else {
            return Ok(None);
        };
        let rest = &bytes[at + RUNTIME_MARK.len()..];
        let end = find(rest, b";").unwrap_or(0);
        let runtime = String::from_utf8_lossy(&rest[..end]).into_owned();
        Ok(if runtime == "unknown" { None } else { Some(runtime) })
    }

    /// The message for a compiler that builds for another machine.
    fn wrong_machine(&self, found: &str) -> String {
        concat(&[
            "velm_derive: the C++ compiler `",
            &self.cxx.display(),
            "` (",
            &self.cxx_origin,
            ") builds for ",
            found,
            ", but the derive runs inside rustc on this machine (",
            &self.host.triple,
            "), so its engine must be built for ",
            &self.host.arch,
            ".\nA proc-macro is built for the host also with `--target`: set HOST_CXX (and HOST_AR) to \
             the host's C++ compiler and archiver, for example `HOST_CXX=c++`, or name the cross \
             compiler as CXX_<target> (or TARGET_CXX) rather than CXX, for the target's own C++ code.",
        ])
    }

    /// The architecture the compiler builds for, in Rust's names, from
    /// `-dumpmachine` (`aarch64-linux-gnu`): asked with the script's flags
    /// (clang answers for its `--target`), else alone (gcc fails on flags
    /// that are not for its machine).
    fn default_arch(&self) -> Option<String> {
        if self.msvc_like {
            // cl.exe builds for the host it was found for.
            return None;
        }
        let machine = match dump_machine(self.cxx.command()) {
            Some(machine) => machine,
            None => dump_machine(self.cxx.bare())?,
        };
        let arch = machine.split('-').next()?;
        Some(String::from(match arch {
            "amd64" => "x86_64",
            "i386" | "i486" | "i586" | "i686" => "x86",
            "arm64" => "aarch64",
            "powerpc64le" => "powerpc64",
            "mips64el" => "mips64",
            "mipsel" => "mips",
            a if a.starts_with("arm") || a.starts_with("thumb") => "arm",
            a => a,
        }))
    }

    /// The C++ library to link: `CXXSTDLIB` when set (checked against the
    /// headers the engine saw), else the one whose headers it saw, else the
    /// platform's. Static with `CXXSTDLIB_STATIC`, and always on windows-gnu.
    fn choose_stdlib(&self, runtime: Option<&str>) -> Result<Option<String>, String> {
        let host = self.host;
        let chosen = host.var("CXXSTDLIB");
        let static_wanted = match host.var("CXXSTDLIB_STATIC") {
            Some((_, value)) => is_yes(&value),
            None => false,
        };
        let name = match chosen {
            Some((key, lib)) => {
                let libcxx = lib.starts_with("c++");
                let contradiction = match runtime {
                    Some("libc++") if lib == "stdc++" => Some("c++"),
                    Some("libstdc++") if libcxx => Some("stdc++"),
                    _ => None,
                };
                if let (Some(fit), Some(runtime)) = (contradiction, runtime) {
                    return Err(concat(&[
                        "velm_derive: ",
                        &key,
                        " is `",
                        &lib,
                        "`, but the C++ compiler `",
                        &self.cxx.display(),
                        "` (",
                        &self.cxx_origin,
                        ") compiled the engine against ",
                        runtime,
                        ": the proc-macro would not load.\nSet ",
                        &key,
                        "=",
                        fit,
                        ", or leave it unset to link the library the compiler uses.",
                    ]));
                }
                if lib.is_empty() {
                    return Ok(None);
                }
                lib
            }
            None => String::from(match runtime {
                Some("msvc") => return Ok(None),
                _ if host.msvc() => return Ok(None),
                Some("libc++") if host.os == "android" => "c++_shared",
                Some("libc++") => "c++",
                Some(_) => "stdc++",
                None if host.apple() || ["freebsd", "openbsd", "aix"].contains(&host.os.as_str()) => "c++",
                None if host.os == "android" => "c++_shared",
                None => "stdc++",
            }),
        };
        if name.as_bytes().contains(&b'=') {
            return Ok(Some(name));
        }
        // windows-gnu: a DLL linked against libstdc++-6.dll loads only with
        // the compiler's runtime DLLs on PATH, which rustc does not have.
        let windows_gnu = host.os == "windows" && host.env == "gnu";
        let kind = if host.apple() && static_wanted {
            // ld64 prefers the dylib unless the library is given as static.
            "static="
        } else if static_wanted || windows_gnu {
            "static:-bundle="
        } else {
            ""
        };
        Ok(Some(concat(&[kind, &name])))
    }

    /// Says why a compile failed: the compiler cannot be run, it is not a
    /// C++20 compiler with these flags, or (it compiles C++20 otherwise) the
    /// engine itself did not compile, with the compiler's output.
    fn explain_compile_failure(&self, failure: Failure) -> String {
        let head = concat(&["the C++ compiler `", &self.cxx.display(), "` (", &self.cxx_origin, ")"]);
        let output = match failure {
            Failure::NotRun(e) => {
                return concat(&["velm_derive: cannot run ", &head, ": ", &e.to_string(), "\n", &advice(self.host)]);
            }
            Failure::Failed(output) => output,
        };
        // A cross compiler fails on the host's flags (`-m64`) before it
        // writes an object to check.
        if let Some(arch) = self.default_arch() {
            if arch != self.host.arch {
                return self.wrong_machine(&arch);
            }
        }
        let mut flags = String::new();
        for var in &["CPPFLAGS", "CXXFLAGS"] {
            for (key, value) in &self.host.flag_vars(var) {
                if value.trim().is_empty() {
                    continue;
                }
                flags.push_str(if flags.is_empty() { " with " } else { ", " });
                flags.push_str(key);
                flags.push_str(" `");
                flags.push_str(value.trim());
                flags.push('`');
            }
        }
        match self.probe_cxx20() {
            Err(probe) => {
                let version = match self.version() {
                    Some(version) => concat(&[", ", &version, ","]),
                    None => String::new(),
                };
                concat(&[
                    "velm_derive: ",
                    &head,
                    &version,
                    " cannot compile C++20",
                    &flags,
                    ":\n",
                    &indent(&first_lines(&probe, 4)),
                    "\n",
                    &advice(self.host),
                ])
            }
            Ok(()) => concat(&[
                "velm_derive: ",
                &head,
                " compiles C++20 but failed on the engine",
                &flags,
                "; this is a bug of velm_derive, please report it with this output:\n",
                &indent(&output),
            ]),
        }
    }

    /// Compiles a few lines that use what the engine needs of C++20, with
    /// the flags of the real compile; the error output when that fails.
    fn probe_cxx20(&self) -> Result<(), String> {
        let probe = self.out_dir.join("velm_cxx20_probe.cpp");
        let text = "#include <string_view>\n\
             struct P { int x; friend constexpr bool operator==(P, P) = default; };\n\
             static_assert(P{1} == P{1});\n\
             static_assert(std::string_view(\"c++20\").starts_with(\"c++\"));\n";
        if let Err(e) = std::fs::write(&probe, text.as_bytes()) {
            return Err(io_error("cannot write", &probe, &e));
        }
        let mut compile = self.cxx.command();
        compile.arg(if self.msvc_like { "-Zs" } else { "-fsyntax-only" }).arg(&probe);
        match start(compile).and_then(finish) {
            Ok(()) => Ok(()),
            Err(Failure::NotRun(e)) => Err(e.to_string()),
            Err(Failure::Failed(output)) => Err(output),
        }
    }

    /// The first line the compiler prints for `--version`, if it has one.
    fn version(&self) -> Option<String> {
        if self.msvc_like {
            return None;
        }
        let output = self.cxx.bare().arg("--version").stdin(Stdio::null()).output().ok()?;
        let text = String::from_utf8_lossy(&output.stdout);
        let line = text.lines().next()?.trim();
        if line.is_empty() {
            return None;
        }
        Some(line.to_owned())
    }
}

/// What the compiler says it builds for, if it answers `-dumpmachine`.
fn dump_machine(mut command: Command) -> Option<String> {
    let output = command.arg("-dumpmachine").stdin(Stdio::null()).output().ok()?;
    if !output.status.success() {
        return None;
    }
    let machine = String::from_utf8_lossy(&output.stdout).trim().to_owned();
    (!machine.is_empty()).then_some(machine)
}

/// `cc`'s compiler when `CXX` is not set.
fn default_cxx(host: &Host) -> Tool {
    if host.msvc() {
        let exe = if host.env_flag("CC_PREFER_CLANG_CL_OVER_MSVC") { "clang-cl.exe" } else { "cl.exe" };
        return match msvc_tool(host, exe) {
            Some(tool) => tool,
            None => Tool::named(exe),
        };
    }
    let gnu = if host.abi == "llvm" { "clang++" } else { "g++" };
    if host.os == "windows" {
        if cfg!(windows) {
            return Tool::named(&concat(&[gnu, ".exe"]));
        }
        // Cross compiling to windows-gnu: mingw-w64's prefixed compiler.
        return Tool::named(&concat(&[mingw_prefix(host), gnu]));
    }
    Tool::named(match host.os.as_str() {
        // Their `cc` may be Sun Studio's.
        "solaris" | "illumos" => "g++",
        _ => "c++",
    })
}

/// `cc`'s archiver when `AR` is not set.
fn default_ar(host: &Host) -> Tool {
    if host.msvc() {
        return match msvc_tool(host, "lib.exe") {
            Some(tool) => tool,
            None => Tool::named("lib.exe"),
        };
    }
    if host.os == "windows" && !cfg!(windows) {
        return Tool::named(&concat(&[mingw_prefix(host), "ar"]));
    }
    Tool::named(match host.os.as_str() {
        // illumos' own ar takes other options; gar is GNU's.
        "illumos" => "gar",
        _ => "ar",
    })
}

fn mingw_prefix(host: &Host) -> &'static str {
    match host.arch.as_str() {
        "x86" => "i686-w64-mingw32-",
        "aarch64" => "aarch64-w64-mingw32-",
        _ => "x86_64-w64-mingw32-",
    }
}

/// The architecture and deployment target, as `cc` gives them on Apple.
fn apple_flags(host: &Host, cxx: &mut Tool) {
    let full_arch = host.triple.split('-').next().unwrap_or_default();
    cxx.arg("-arch");
    cxx.arg(match full_arch {
        "aarch64" => "arm64",
        "i686" => "i386",
        arch => arch,
    });
    if host.os != "macos" {
        return;
    }
    // Unset (or below 10.9, which has no libc++), the compiler's own default
    // stands: the SDK's, as `cc` asks xcrun for.
    host.rerun_if_env_changed("MACOSX_DEPLOYMENT_TARGET");
    for key in &["DEVELOPER_DIR", "TOOLCHAINS", "SDKROOT"] {
        host.rerun_if_env_changed(key);
    }
    let Some(version) = env("MACOSX_DEPLOYMENT_TARGET") else {
        return;
    };
    let mut parts = version.split('.');
    let Some(Ok(major)) = parts.next().map(str::parse::<u32>) else {
        return;
    };
    let minor = match parts.next().map(str::parse::<u32>) {
        Some(Ok(minor)) => minor,
        None => 0,
        Some(Err(_)) => return,
    };
    if major > 10 || (major == 10 && minor >= 9) {
        cxx.arg(&concat(&["-mmacosx-version-min=", &version]));
    }
}

/// Splits `text` into words as a POSIX shell does, without expansions:
/// quotes and backslashes; `None` for an unterminated quote or a trailing
/// backslash.
fn split_shell_words(text: &str) -> Option<Vec<String>> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut in_word = false;
    let mut chars = text.chars();
    while let Some(c) = chars.next() {
        match c {
            ' ' | '\t' | '\n' => {
                if in_word {
                    words.push(std::mem::take(&mut word));
                    in_word = false;
                }
            }
            '\'' => {
                in_word = true;
                loop {
                    match chars.next()? {
                        '\'' => break,
                        c => word.push(c),
                    }
                }
            }
            '"' => {
                in_word = true;
                loop {
                    match chars.next()? {
                        '"' => break,
                        '\\' => match chars.next()? {
                            c @ ('$' | '`' | '"' | '\\') => word.push(c),
                            '\n' => {}
                            c => {
                                word.push('\\');
                                word.push(c);
                            }
                        },
                        c => word.push(c),
                    }
                }
            }
            '\\' => {
                in_word = true;
                match chars.next()? {
                    '\n' => {}
                    c => word.push(c),
                }
            }
            '#' if !in_word => break,
            c => {
                in_word = true;
                word.push(c);
            }
        }
    }
    if in_word {
        words.push(word);
    }
    Some(words)
}

/// An archiver for another machine leaves the objects without the symbol
/// index that the linker needs.
fn check_archive(host: &Host, library: &Path, origin: &str) -> Result<(), String> {
    let Ok(bytes) = std::fs::read(library) else {
        return Ok(());
    };
    if bytes.len() < 24 || &bytes[..8] != b"!<arch>\n" {
        return Ok(());
    }
    let member = &bytes[8..24];
    if member.starts_with(b"/ ") || member.starts_with(b"/SYM64/") || member.starts_with(b"__.SYMDEF") {
        return Ok(());
    }
    Err(concat(&[
        "velm_derive: the archiver (",
        origin,
        ") wrote ",
        &library.to_string_lossy(),
        " without a symbol index, which it writes only for objects it understands: it is not an \
         archiver for this machine (",
        &host.triple,
        ").\nSet HOST_AR to the host's archiver, for example `HOST_AR=ar`, and name the cross archiver \
         as AR_<target> or TARGET_AR rather than AR.",
    ]))
}

/// What to do without a fit compiler, in the platform's own terms.
fn advice(host: &Host) -> String {
    if host.msvc() {
        return String::from(
            "The derive's engine is written in C++20 and needs a C++20 compiler, such as MSVC 19.29 \
             (Visual Studio 2019 16.11) or newer, or clang-cl 13 or newer.\n\
             Install Visual Studio or its Build Tools with the C++ workload (no developer prompt is \
             needed), or point CXX at it, for example `CXX=clang-cl cargo build` \
             (CXXFLAGS adds flags; the engine is compiled with /std:c++20).",
        );
    }
    concat(&[
        "The derive's engine is written in C++20 and needs a C++20 compiler, such as \
         g++ 11 or newer, or clang 13 or newer.\n\
         Install one, or point CXX at it, for example `CXX=",
        if host.apple() { "clang++" } else { "g++-12" },
        " cargo build` (CXXFLAGS adds flags; the engine is compiled with -std=c++20).",
    ])
}

/// The machine an object file was compiled for, from its header.
struct Machine {
    format: &'static str,
    /// ELF `e_machine`, COFF `Machine` or Mach-O `cputype`.
    code: u32,
    bits64: Option<bool>,
    big_endian: bool,
}

impl Machine {
    fn fits(&self, host: &Host) -> bool {
        let Some(expected) = machine_code(self.format, &host.arch) else {
            return true;
        };
        let bits_fit = match (self.bits64, host.pointer_width.as_str()) {
            (Some(b), "64") => b,
            (Some(b), "32") => !b,
            _ => true,
        };
        let endian_fits = self.format != "ELF" || self.big_endian == host.big_endian;
        self.code == expected && bits_fit && endian_fits
    }

    fn describe(&self) -> String {
        let mut arch = None;
        for entry in &ARCHES {
            if format_code(self.format, entry) == self.code {
                arch = Some(entry.0);
                break;
            }
        }
        let arch = match arch {
            Some(name) => name.to_owned(),
            None => machine_number(self.code),
        };
        let bits = match self.bits64 {
            Some(true) => " 64-bit",
            Some(false) => " 32-bit",
            None => "",
        };
        concat(&[&arch, " (", self.format, bits, ")"])
    }
}

/// Rust's architecture names and their ELF, COFF and Mach-O codes (0: none).
const ARCHES: [(&str, u32, u32, u32); 12] = [
    ("x86_64", 62, 0x8664, 0x0100_0007),
    ("x86", 3, 0x14c, 7),
    ("aarch64", 183, 0xaa64, 0x0100_000c),
    ("arm", 40, 0x1c4, 12),
    ("riscv64", 243, 0x5064, 0),
    ("riscv32", 243, 0x5032, 0),
    ("powerpc64", 21, 0, 0),
    ("powerpc", 20, 0, 0),
    ("s390x", 22, 0, 0),
    ("loongarch64", 258, 0x6264, 0),
    ("mips64", 8, 0, 0),
    ("mips", 8, 0, 0),
];

/// `machine 0x3e`, for a machine without a name here.
fn machine_number(code: u32) -> String {
    let mut text = String::from("machine 0x");
    let mut started = false;
    for shift in (0..8).rev() {
        let digit = (code >> (shift * 4)) & 0xf;
        if digit != 0 || started || shift == 0 {
            started = true;
            text.push(char::from(b"0123456789abcdef"[digit as usize]));
        }
    }
    text
}

/// The code of an entry of [`ARCHES`] in an object format.
fn format_code(format: &str, (_, elf, coff, macho): &(&str, u32, u32, u32)) -> u32 {
    match format {
        "ELF" => *elf,
        "COFF" => *coff,
        _ => *macho,
    }
}

fn machine_code(format: &str, arch: &str) -> Option<u32> {
    for entry in &ARCHES {
        if entry.0 == arch {
            let code = format_code(format, entry);
            return (code != 0).then_some(code);
        }
    }
    None
}

/// The 16-bit number at `at`, in either byte order.
fn u16_at(bytes: &[u8], at: usize, big: bool) -> Option<u32> {
    let b = bytes.get(at..at + 2)?;
    let (high, low) = if big { (b[0], b[1]) } else { (b[1], b[0]) };
    Some(u32::from(high) << 8 | u32::from(low))
}

/// The little-endian 32-bit number at `at`.
fn u32_le(bytes: &[u8], at: usize) -> Option<u32> {
    let b = bytes.get(at..at + 4)?;
    Some(u32::from(b[3]) << 24 | u32::from(b[2]) << 16 | u32::from(b[1]) << 8 | u32::from(b[0]))
}

fn object_machine(bytes: &[u8]) -> Option<Machine> {
    if bytes.starts_with(b"\x7fELF") {
        let big_endian = *bytes.get(5)? == 2;
        return Some(Machine {
            format: "ELF",
            code: u16_at(bytes, 18, big_endian)?,
            bits64: Some(*bytes.get(4)? == 2),
            big_endian,
        });
    }
    match u32_le(bytes, 0)? {
        0xfeed_facf | 0xfeed_face => {
            return Some(Machine {
                format: "Mach-O",
                code: u32_le(bytes, 4)?,
                bits64: None,
                big_endian: false,
            })
        }
        _ => {}
    }
    // A COFF object starts with its machine; cl's /GL and /bigobj objects
    // start otherwise and are not checked.
    let code = u16_at(bytes, 0, false)?;
    for (_, _, coff, _) in &ARCHES {
        if *coff == code && code != 0 {
            return Some(Machine { format: "COFF", code, bits64: None, big_endian: false });
        }
    }
    None
}

/// Where `needle` first occurs in `haystack`.
fn find(haystack: &[u8], needle: &[u8]) -> Option<usize> {
    let mut at = 0;
    while at + needle.len() <= haystack.len() {
        if &haystack[at..at + needle.len()] == needle {
            return Some(at);
        }
        at += 1;
    }
    None
}

/// Splits the sources into `n` groups of about equal weight (heaviest first,
/// each to the lightest group), keeping the given order within a group.
/// A source weighs its lines of code: bytes overweigh comments and the
/// derive's templates, which cost the compiler little.
fn split<'s>(src: &Path, sources: &[&'s str], n: usize) -> Vec<Vec<&'s str>> {
    if n < 2 {
        return vec![sources.to_vec()];
    }
    // Heaviest first (and of equal weight, the later source first), by
    // insertion: a few sources, and no sort to compile.
    let mut by_weight: Vec<(usize, usize)> = Vec::new();
    for (i, name) in sources.iter().enumerate() {
        let text = std::fs::read_to_string(src.join(*name)).unwrap_or_default();
        let mut lines = 0;
        for line in text.lines() {
            let line = line.trim();
            if !line.is_empty() && !line.starts_with("//") {
                lines += 1;
            }
        }
        let mut at = by_weight.len();
        while at > 0 && by_weight[at - 1] < (lines, i) {
            at -= 1;
        }
        by_weight.insert(at, (lines, i));
    }
    let mut load = vec![0usize; n];
    let mut group_of = vec![0usize; sources.len()];
    for &(lines, i) in &by_weight {
        let mut lightest = 0;
        for g in 1..n {
            if load[g] < load[lightest] {
                lightest = g;
            }
        }
        load[lightest] += lines;
        group_of[i] = lightest;
    }
    let mut groups = Vec::new();
    for g in 0..n {
        let mut group = Vec::new();
        for (i, name) in sources.iter().enumerate() {
            if group_of[i] == g {
                group.push(*name);
            }
        }
        if !group.is_empty() {
            groups.push(group);
        }
    }
    groups
}

/// A second job for the second unit, from Cargo's jobserver, which the
/// script gets only when a token is free right now: it never waits, and it
/// never runs more compiles than Cargo granted (the script's own job is the
/// first).
mod jobs {
    pub enum Token {
        /// No jobserver was handed down (the script runs outside Cargo):
        /// `NUM_JOBS` allowed a second job.
        Unmanaged,
        #[cfg(unix)]
        Pipe { write: std::fs::File, byte: u8 },
        #[cfg(windows)]
        Semaphore(windows::Semaphore),
    }

    impl Drop for Token {
        fn drop(&mut self) {
            match self {
                Token::Unmanaged => {}
                #[cfg(unix)]
                Token::Pipe { write, byte } => {
                    use std::io::Write as _;
                    let _ = write.write_all(&[*byte]);
                }
                #[cfg(windows)]
                Token::Semaphore(semaphore) => semaphore.release(),
            }
        }
    }

    pub fn second_token() -> Option<Token> {
        let jobs: usize = match super::env("NUM_JOBS") {
            Some(n) => n.parse().unwrap_or(1),
            None => 1,
        };
        if jobs < 2 {
            return None;
        }
        let Some(flags) = super::env("CARGO_MAKEFLAGS") else {
            return Some(Token::Unmanaged);
        };
        // The last one counts.
        let mut auth = None;
        for flag in flags.split_whitespace() {
            if let Some(value) = flag.strip_prefix("--jobserver-auth=") {
                auth = Some(value);
            } else if let Some(value) = flag.strip_prefix("--jobserver-fds=") {
                auth = Some(value);
            }
        }
        acquire(auth?)
    }

    /// `fifo:PATH` or `R,W` (the pipe's descriptors): reads a token from a
    /// non-blocking handle of the script's own, which Linux gives by opening
    /// the descriptor anew; elsewhere only a fifo allows that.
    #[cfg(unix)]
    fn acquire(auth: &str) -> Option<Token> {
        use std::fs::OpenOptions;
        use std::io::Read as _;
        use std::os::unix::fs::OpenOptionsExt as _;
        let (read, write) = match auth.strip_prefix("fifo:") {
            Some(path) => (path.to_owned(), path.to_owned()),
            None if cfg!(any(target_os = "linux", target_os = "android")) => {
                let (r, w) = auth.split_once(',')?;
                // Descriptors are numbers; anything else is not a jobserver.
                r.parse::<u32>().ok()?;
                w.parse::<u32>().ok()?;
                (super::concat(&["/proc/self/fd/", r]), super::concat(&["/proc/self/fd/", w]))
            }
            None => return None,
        };
        let nonblocking = O_NONBLOCK?;
        let write = OpenOptions::new().write(true).open(write).ok()?;
        let mut read = OpenOptions::new().read(true).custom_flags(nonblocking).open(read).ok()?;
        let mut byte = [0u8];
        match read.read(&mut byte) {
            Ok(1) => Some(Token::Pipe { write, byte: byte[0] }),
            _ => None,
        }
    }

    #[cfg(all(
        unix,
        any(target_os = "linux", target_os = "android"),
        any(target_arch = "mips", target_arch = "mips64", target_arch = "mips32r6", target_arch = "mips64r6")
    ))]
    const O_NONBLOCK: Option<i32> = Some(0o200);
    #[cfg(all(any(target_os = "linux", target_os = "android"), any(target_arch = "sparc", target_arch = "sparc64")))]
    const O_NONBLOCK: Option<i32> = Some(0x4000);
    #[cfg(all(
        any(target_os = "linux", target_os = "android"),
        not(any(
            target_arch = "mips",
            target_arch = "mips64",
            target_arch = "mips32r6",
            target_arch = "mips64r6",
            target_arch = "sparc",
            target_arch = "sparc64"
        ))
    ))]
    const O_NONBLOCK: Option<i32> = Some(0o4000);
    #[cfg(any(
        target_vendor = "apple",
        target_os = "freebsd",
        target_os = "netbsd",
        target_os = "openbsd",
        target_os = "dragonfly"
    ))]
    const O_NONBLOCK: Option<i32> = Some(4);
    #[cfg(all(
        unix,
        not(any(
            target_os = "linux",
            target_os = "android",
            target_vendor = "apple",
            target_os = "freebsd",
            target_os = "netbsd",
            target_os = "openbsd",
            target_os = "dragonfly"
        ))
    ))]
    const O_NONBLOCK: Option<i32> = None;

    /// The jobserver is a named semaphore; a wait of no time takes a token
    /// if one is free.
    #[cfg(windows)]
    fn acquire(auth: &str) -> Option<Token> {
        windows::Semaphore::try_acquire(auth).map(Token::Semaphore)
    }

    #[cfg(windows)]
    mod windows {
        use std::ffi::{c_void, CString};

        const SYNCHRONIZE: u32 = 0x0010_0000;
        const SEMAPHORE_MODIFY_STATE: u32 = 0x0002;
        const WAIT_OBJECT_0: u32 = 0;

        #[link(name = "kernel32")]
        extern "system" {
            fn OpenSemaphoreA(access: u32, inherit: i32, name: *const u8) -> *mut c_void;
            fn WaitForSingleObject(handle: *mut c_void, milliseconds: u32) -> u32;
            fn ReleaseSemaphore(handle: *mut c_void, count: i32, previous: *mut i32) -> i32;
            fn CloseHandle(handle: *mut c_void) -> i32;
        }

        pub struct Semaphore(*mut c_void);

        impl Semaphore {
            pub fn try_acquire(name: &str) -> Option<Self> {
                let name = CString::new(name).ok()?;
                // SAFETY: a NUL-terminated name; the handle is closed on drop.
                let handle = unsafe { OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, 0, name.as_ptr().cast()) };
                if handle.is_null() {
                    return None;
                }
                let semaphore = Semaphore(handle);
                // SAFETY: a valid handle, and a wait that does not block.
                (unsafe { WaitForSingleObject(handle, 0) } == WAIT_OBJECT_0).then_some(semaphore)
            }

            /// Gives the token back (the handle is closed after).
            pub fn release(&self) {
                // SAFETY: a valid handle whose count this process took one from.
                unsafe { ReleaseSemaphore(self.0, 1, std::ptr::null_mut()) };
            }
        }

        impl Drop for Semaphore {
            fn drop(&mut self) {
                // SAFETY: the handle from OpenSemaphoreA, closed once.
                unsafe { CloseHandle(self.0) };
            }
        }

        // SAFETY: a semaphore handle may be used from any thread.
        unsafe impl Send for Semaphore {}
        unsafe impl Sync for Semaphore {}
    }

    #[cfg(not(any(unix, windows)))]
    fn acquire(_auth: &str) -> Option<Token> {
        None
    }
}

/// The parts one after the other: how the script builds its lines and
/// messages, with one call where a `format!` would expand at each.
fn concat(parts: &[&str]) -> String {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    text
}

fn env(key: &str) -> Option<String> {
    std::env::var(key).ok()
}

fn io_error(what: &str, path: &Path, error: &std::io::Error) -> String {
    concat(&[what, " ", &path.to_string_lossy(), ": ", &error.to_string()])
}

enum Failure {
    /// The program could not be started (not found, not executable).
    NotRun(std::io::Error),
    /// It ran and failed: the command line, its exit status and its output.
    Failed(String),
}

/// A started command, with its line for the message if it fails.
struct Running {
    child: Child,
    line: String,
}

fn start(mut command: Command) -> Result<Running, Failure> {
    // The command without its environment.
    let mut line = String::new();
    line.push_str(&command.get_program().to_string_lossy());
    for arg in command.get_args() {
        line.push_str(" \"");
        line.push_str(&arg.to_string_lossy());
        line.push('"');
    }
    command.stdin(Stdio::null()).stdout(Stdio::piped()).stderr(Stdio::piped());
    let child = command.spawn().map_err(Failure::NotRun)?;
    Ok(Running { child, line })
}

fn finish(running: Running) -> Result<(), Failure> {
    let output = running.child.wait_with_output().map_err(Failure::NotRun)?;
    if output.status.success() {
        return Ok(());
    }
    Err(Failure::Failed(concat(&[
        &running.line,
        " exited with ",
        &output.status.to_string(),
        "\n",
        &String::from_utf8_lossy(&output.stdout),
        &String::from_utf8_lossy(&output.stderr),
    ])))
}

fn first_lines(text: &str, n: usize) -> String {
    let mut out = String::new();
    for line in text.lines().take(n) {
        if !out.is_empty() {
            out.push('\n');
        }
        out.push_str(line);
    }
    out
}

fn indent(text: &str) -> String {
    let mut out = String::new();
    for line in text.trim_end().lines() {
        if !out.is_empty() {
            out.push('\n');
        }
        out.push_str("    ");
        out.push_str(line);
    }
    out
}
