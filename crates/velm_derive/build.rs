//! Compiles the C++ engine (every source under engine/src/{syntax,derive,ffi})
//! into a static library that is linked into the proc-macro.
//!
//! The compiler is found and driven by the `cc` crate, the ecosystem's own
//! tool, so that the engine is built the way every other C++ in a Rust build
//! is: `cc` reads `CXX`, `CXXFLAGS`, `CPPFLAGS`, `AR` and the rest in their
//! `_<target>`, `_<target_with_underscores>` and `HOST_` forms, finds MSVC
//! without a developer prompt, and gives each compiler its own flags (the
//! C runtime from `crt-static`, the Apple target and deployment target,
//! `RUSTC_WRAPPER`'s cache). Building `cc` costs a graph that has no other
//! C or C++ about as much wall time as the engine's own compile; a graph
//! that has it shares it. What `cc` leaves to its caller, this script does:
//!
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
//!   When Cargo's jobserver grants a second token, two units of about equal
//!   weight compile side by side, the second on that token: about a fifth
//!   more CPU than one unit but a third less wall time. Without a free token
//!   there is one unit. (`cc`'s own `parallel` feature would bring in the
//!   `jobserver`, `libc` and `getrandom` crates, which cost more build time
//!   than the second unit saves.)
//! - At Cargo's default opt-level 0 for proc-macros the engine is built at
//!   `-Og`, without debug information and without warnings.
//!
//! A failure ends the script with one message on standard error (which
//! compiler, from which variable, and what to do), not a panic: the
//! directives that link the library are printed only once it is built.

use std::fmt::Write as _;
use std::io::Read as _;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::Mutex;

const SOURCE_DIRS: [&str; 3] = ["syntax", "derive", "ffi"];
/// The parser's full grammar (files, other items, expressions, patterns):
/// the derive reads its input with the derive-only grammar
/// (`VELM_DERIVE_ONLY`), so the proc-macro compiles none of it.
const FULL_GRAMMAR_ONLY: [&str; 3] = [
    "syntax/parse_expr.cpp",
    "syntax/parse_file.cpp",
    "syntax/parse_pattern.cpp",
];
const LIB_NAME: &str = "velm_engine";
/// Precedes, in the first unit's object, the C++ library whose headers it
/// was compiled with (see `RUNTIME_PROBE`).
const RUNTIME_MARK: &str = "velm-cxx-runtime=";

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
        for file in files_in(&src.join(dir)) {
            let name = file.file_name().unwrap().to_string_lossy().into_owned();
            let path = format!("{dir}/{name}");
            if name.ends_with(".cpp") && !FULL_GRAMMAR_ONLY.contains(&path.as_str()) {
                sources.push((path, file));
            }
        }
    }
    sources.sort();

    let host = Host::from_env();
    let second = jobs::second_token();
    let units: Vec<PathBuf> = split(&sources, if second.is_some() { 2 } else { 1 })
        .iter()
        .enumerate()
        .map(|(i, unit)| {
            let mut text = String::new();
            for name in unit {
                writeln!(text, "#include \"{name}\"").unwrap();
            }
            if i == 0 {
                text.push_str(RUNTIME_PROBE);
            }
            let path = out_dir.join(format!("velm_engine_unit{i}.cpp"));
            std::fs::write(&path, text).expect("cannot write the engine's unity source");
            path
        })
        .collect();

    let result = Toolchain::new(&host, &include, &src, &out_dir).and_then(|mut toolchain| {
        let library = toolchain.build(&units, second)?;
        Ok((toolchain, library))
    });
    let (toolchain, library) = match result {
        Ok(built) => built,
        Err(message) => {
            eprintln!("error: {message}");
            std::process::exit(1);
        }
    };
    directive(&format!("rustc-link-search=native={}", library.parent().unwrap().display()));
    directive(&format!("rustc-link-lib=static={LIB_NAME}"));
    if let Some(stdlib) = &toolchain.stdlib {
        directive(&format!("rustc-link-lib={stdlib}"));
    }
    print!("{}", DIRECTIVES.lock().unwrap());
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

/// What Cargo is told, held back until the build succeeded.
static DIRECTIVES: Mutex<String> = Mutex::new(String::new());

fn directive(line: &str) {
    writeln!(DIRECTIVES.lock().unwrap(), "cargo:{line}").unwrap();
}

/// The machine the proc-macro runs on: Cargo's `TARGET` for this script,
/// which for a proc-macro is the host even with `--target`.
struct Host {
    triple: String,
    arch: String,
    os: String,
    env: String,
    vendor: String,
    pointer_width: String,
    big_endian: bool,
}

impl Host {
    fn from_env() -> Self {
        let cfg = |key: &str| env(&format!("CARGO_CFG_TARGET_{key}")).unwrap_or_default();
        Host {
            triple: env("TARGET").or_else(|| env("HOST")).unwrap_or_default(),
            arch: cfg("ARCH"),
            os: cfg("OS"),
            env: cfg("ENV"),
            vendor: cfg("VENDOR"),
            pointer_width: cfg("POINTER_WIDTH"),
            big_endian: cfg("ENDIAN") == "big",
        }
    }

    fn msvc(&self) -> bool {
        self.env == "msvc"
    }

    /// `VAR_<triple>`, `VAR_<triple with underscores>`, `HOST_VAR`, `VAR`:
    /// the names `cc` reads for the host, most specific first.
    fn keys(&self, var: &str) -> [String; 4] {
        let underscored = self.triple.replace(['-', '.'], "_");
        [format!("{var}_{}", self.triple), format!("{var}_{underscored}"), format!("HOST_{var}"), var.to_owned()]
    }

    /// The first of [`Host::keys`] that is set, with its value.
    fn var(&self, var: &str) -> Option<(String, String)> {
        self.keys(var).into_iter().find_map(|key| env(&key).map(|value| (key, value)))
    }

    /// Every one of [`Host::keys`] that is set, the least specific first, as
    /// `cc` joins flags.
    fn flag_vars(&self, var: &str) -> Vec<(String, String)> {
        self.keys(var).into_iter().rev().filter_map(|key| env(&key).map(|value| (key, value))).collect()
    }
}

/// The compiler as `cc` configured it, and what to link.
struct Toolchain<'a> {
    host: &'a Host,
    build: cc::Build,
    cxx: cc::Tool,
    /// Which variable named the compiler: `from CXX`, or the default.
    cxx_origin: String,
    out_dir: &'a Path,
    stdlib: Option<String>,
}

impl<'a> Toolchain<'a> {
    fn new(host: &'a Host, include: &Path, src: &Path, out_dir: &'a Path) -> Result<Self, String> {
        let mut build = cc::Build::new();
        build
            .cpp(true)
            .std("c++20")
            .include(include)
            .include(src)
            .out_dir(out_dir)
            // No debug information: the engine is debugged through its own
            // CMake build, and inside rustc it would only cost build time.
            // Users have no use for the engine's warnings; its own build
            // checks them. The library is linked by the lines below.
            .debug(false)
            .define("VELM_DERIVE_ONLY", None)
            .warnings(false)
            .cargo_warnings(false)
            .cpp_link_stdlib(None);
        let cxx_origin = match host.var("CXX") {
            Some((key, _)) => format!("from {key}"),
            None => "the default, as CXX is not set".to_owned(),
        };
        let base = build.try_get_compiler().map_err(|e| {
            format!(
                "velm_derive: no C++ compiler was found ({}): {}\n{}",
                cxx_origin,
                e.to_string().trim_end(),
                advice(host)
            )
        })?;
        if base.is_like_msvc() {
            build.flag("-EHsc").flag("-utf-8");
        } else {
            // Cargo builds proc-macros at opt-level 0 by default, in release
            // builds too. There the engine gets -Og, the optimisations that
            // cost the compiler least: a few percent more CPU for the crate's
            // clean build than -O0, for an engine about twice as fast (clang
            // reads -Og as -O1, which costs it more). A profile that asks for
            // more gets what it asks for, from `cc`.
            if env("OPT_LEVEL").as_deref().unwrap_or("0") == "0" {
                build.flag("-Og");
            }
        }
        let cxx = build.try_get_compiler().map_err(|e| format!("velm_derive: {e}"))?;
        Ok(Toolchain { host, build, cxx, cxx_origin, out_dir, stdlib: None })
    }

    /// Compiles the units (the second on the jobserver's token, beside the
    /// first), checks what they were compiled for, and archives them.
    fn build(&mut self, units: &[PathBuf], second: Option<jobs::Token>) -> Result<PathBuf, String> {
        let (first, rest) = units.split_first().expect("at least one unit");
        let mut second = second;
        let compiled: Vec<Result<PathBuf, Failure>> = std::thread::scope(|scope| {
            let this = &*self;
            let others: Vec<_> = rest
                .iter()
                .map(|unit| {
                    let token = second.take();
                    scope.spawn(move || {
                        let object = this.compile(unit);
                        // The token goes back as soon as its compile is done.
                        drop(token);
                        object
                    })
                })
                .collect();
            let mut objects = vec![self.compile(first)];
            objects.extend(others.into_iter().map(|c| c.join().expect("an engine compile panicked")));
            objects
        });
        // Both units fail alike when the compiler is missing or unfit: the
        // first failure is the one to explain.
        let objects = match compiled.into_iter().collect::<Result<Vec<_>, _>>() {
            Ok(objects) => objects,
            Err(failure) => return Err(self.explain_compile_failure(failure)),
        };
        let runtime = self.check_object(&objects[0])?;
        self.stdlib = self.choose_stdlib(runtime.as_deref())?;
        let library = self.build.try_create_archive(LIB_NAME, &objects).map_err(|e| {
            format!(
                "velm_derive: the archiver ({}) failed: {}\n\
                 Set HOST_AR (or AR) to the archiver that goes with the C++ compiler \
                 (`ar`, `llvm-ar`, `lib.exe`).",
                origin(self.host, "AR"),
                e.to_string().trim_end()
            )
        })?;
        self.check_archive(&library)?;
        Ok(library)
    }

    /// Compiles one unit and gives its object file.
    fn compile(&self, unit: &Path) -> Result<PathBuf, Failure> {
        let stem = unit.file_stem().expect("unit sources have names").to_string_lossy();
        let mut compile = self.cxx.to_command();
        let object;
        if self.cxx.is_like_msvc() {
            object = self.out_dir.join(format!("{stem}.obj"));
            compile.arg("-c").arg(unit).arg(format!("-Fo{}", object.display()));
        } else {
            object = self.out_dir.join(format!("{stem}.o"));
            compile.arg("-c").arg(unit).arg("-o").arg(&object);
        }
        run(&mut compile)?;
        Ok(object)
    }

    /// The object must be for the machine rustc runs on; gives the C++
    /// library its unit saw, if the object names it.
    fn check_object(&self, object: &Path) -> Result<Option<String>, String> {
        let bytes = std::fs::read(object).map_err(|e| format!("velm_derive: cannot read {}: {e}", object.display()))?;
        if let Some(found) = object_machine(&bytes) {
            if !found.fits(self.host) {
                return Err(self.wrong_machine(&found.describe()));
            }
        }
        let runtime = find(&bytes, RUNTIME_MARK.as_bytes()).map(|at| {
            let rest = &bytes[at + RUNTIME_MARK.len()..];
            let end = rest.iter().position(|&b| b == b';').unwrap_or(0);
            String::from_utf8_lossy(&rest[..end]).into_owned()
        });
        Ok(runtime.filter(|r| r != "unknown"))
    }

    /// The message for a compiler that builds for another machine.
    fn wrong_machine(&self, found: &str) -> String {
        format!(
            "velm_derive: the C++ compiler `{}` ({}) builds for {found}, but the derive runs inside \
             rustc on this machine ({}), so its engine must be built for {}.\n\
             A proc-macro is built for the host also with `--target`: set HOST_CXX (and HOST_AR) to \
             the host's C++ compiler and archiver, for example `HOST_CXX=c++`, or name the cross \
             compiler as CXX_<target> (or TARGET_CXX) rather than CXX, for the target's own C++ code.",
            self.cxx.path().display(),
            self.cxx_origin,
            self.host.triple,
            self.host.arch,
        )
    }

    /// The architecture the compiler builds for, in Rust's names, from
    /// `-dumpmachine` (`aarch64-linux-gnu`): asked with `cc`'s flags (clang
    /// answers for its `--target`), else alone (gcc fails on flags that are
    /// not for its machine).
    fn default_arch(&self) -> Option<String> {
        if self.cxx.is_like_msvc() {
            // cl.exe builds for the host `cc` found it for.
            return None;
        }
        let ask = |mut command: Command| {
            let output = command.arg("-dumpmachine").output().ok().filter(|o| o.status.success())?;
            let machine = String::from_utf8_lossy(&output.stdout).trim().to_owned();
            (!machine.is_empty()).then_some(machine)
        };
        let machine = ask(self.cxx.to_command()).or_else(|| ask(self.bare_compiler()))?;
        let arch = machine.split('-').next()?;
        Some(
            match arch {
                "amd64" => "x86_64",
                "i386" | "i486" | "i586" | "i686" => "x86",
                "arm64" => "aarch64",
                "powerpc64le" => "powerpc64",
                "mips64el" => "mips64",
                "mipsel" => "mips",
                a if a.starts_with("arm") || a.starts_with("thumb") => "arm",
                a => a,
            }
            .to_owned(),
        )
    }

    /// The compiler alone, with `cc`'s environment but not its flags, which
    /// could make a question to it fail.
    fn bare_compiler(&self) -> Command {
        let full = self.cxx.to_command();
        let mut bare = Command::new(self.cxx.path());
        bare.env_clear();
        bare.envs(full.get_envs().filter_map(|(k, v)| Some((k, v?))));
        bare
    }

    /// The C++ library to link: `CXXSTDLIB` when set (checked against the
    /// headers the engine saw), else the one whose headers it saw, else the
    /// platform's. Static with `CXXSTDLIB_STATIC`, and always on windows-gnu.
    fn choose_stdlib(&self, runtime: Option<&str>) -> Result<Option<String>, String> {
        let host = self.host;
        for key in host.keys("CXXSTDLIB").iter().chain(&host.keys("CXXSTDLIB_STATIC")) {
            directive(&format!("rerun-if-env-changed={key}"));
        }
        let name = match host.var("CXXSTDLIB") {
            Some((key, lib)) => {
                let libcxx = lib.starts_with("c++");
                let contradiction = match runtime {
                    Some("libc++") if lib == "stdc++" => Some("c++"),
                    Some("libstdc++") if libcxx => Some("stdc++"),
                    _ => None,
                };
                if let Some(fit) = contradiction {
                    return Err(format!(
                        "velm_derive: {key} is `{lib}`, but the C++ compiler `{}` ({}) compiled the engine \
                         against {}: the proc-macro would not load.\n\
                         Set {key}={fit}, or leave it unset to link the library the compiler uses.",
                        self.cxx.path().display(),
                        self.cxx_origin,
                        runtime.unwrap(),
                    ));
                }
                if lib.is_empty() {
                    return Ok(None);
                }
                lib
            }
            None => match runtime {
                Some("msvc") => return Ok(None),
                _ if host.msvc() => return Ok(None),
                Some("libc++") if host.os == "android" => "c++_shared".into(),
                Some("libc++") => "c++".into(),
                Some(_) => "stdc++".into(),
                None if host.vendor == "apple" || ["freebsd", "openbsd", "aix"].contains(&host.os.as_str()) => {
                    "c++".into()
                }
                None if host.os == "android" => "c++_shared".into(),
                None => "stdc++".into(),
            },
        };
        if name.contains('=') {
            return Ok(Some(name));
        }
        let static_wanted = host
            .var("CXXSTDLIB_STATIC")
            .is_some_and(|(_, v)| !matches!(v.as_str(), "" | "0" | "no" | "false"));
        // windows-gnu: a DLL linked against libstdc++-6.dll loads only with
        // the compiler's runtime DLLs on PATH, which rustc does not have.
        let windows_gnu = host.os == "windows" && host.env == "gnu";
        Ok(Some(if host.vendor == "apple" && static_wanted {
            // ld64 prefers the dylib unless the library is given as static.
            format!("static={name}")
        } else if static_wanted || windows_gnu {
            format!("static:-bundle={name}")
        } else {
            name
        }))
    }

    /// An archiver for another machine leaves the objects without the
    /// symbol index that the linker needs.
    fn check_archive(&self, library: &Path) -> Result<(), String> {
        let mut head = [0u8; 24];
        let read = std::fs::File::open(library).and_then(|mut f| f.read_exact(&mut head));
        if read.is_err() || &head[..8] != b"!<arch>\n" {
            return Ok(());
        }
        let member = &head[8..24];
        if member.starts_with(b"/ ") || member.starts_with(b"/SYM64/") || member.starts_with(b"__.SYMDEF") {
            return Ok(());
        }
        Err(format!(
            "velm_derive: the archiver ({}) wrote {} without a symbol index, which it writes only for \
             objects it understands: it is not an archiver for this machine ({}).\n\
             Set HOST_AR to the host's archiver, for example `HOST_AR=ar`, and name the cross archiver \
             as AR_<target> or TARGET_AR rather than AR.",
            origin(self.host, "AR"),
            library.display(),
            self.host.triple
        ))
    }

    /// Says why a compile failed: the compiler cannot be run, it is not a
    /// C++20 compiler with these flags, or (it compiles C++20 otherwise) the
    /// engine itself did not compile, with the compiler's output.
    fn explain_compile_failure(&self, failure: Failure) -> String {
        let command = self.cxx.path().display();
        let origin = &self.cxx_origin;
        let advice = advice(self.host);
        let output = match failure {
            Failure::NotRun(e) => {
                return format!("velm_derive: cannot run the C++ compiler `{command}` ({origin}): {e}\n{advice}")
            }
            Failure::Failed(output) => output,
        };
        // A cross compiler fails on the host's flags (`-m64`) before it
        // writes an object to check.
        if let Some(arch) = self.default_arch().filter(|arch| *arch != self.host.arch) {
            return self.wrong_machine(&arch);
        }
        let flags: Vec<String> = ["CPPFLAGS", "CXXFLAGS"]
            .iter()
            .flat_map(|var| self.host.flag_vars(var))
            .filter(|(_, value)| !value.trim().is_empty())
            .map(|(key, value)| format!("{key} `{}`", value.trim()))
            .collect();
        let flags = if flags.is_empty() { String::new() } else { format!(" with {}", flags.join(", ")) };
        match self.probe_cxx20() {
            Err(probe) => format!(
                "velm_derive: the C++ compiler `{command}` ({origin}){} cannot compile C++20{flags}:\n{}\n{advice}",
                self.version().map(|v| format!(", {v},")).unwrap_or_default(),
                indent(&first_lines(&probe, 4)),
            ),
            Ok(()) => format!(
                "velm_derive: the C++ compiler `{command}` ({origin}) compiles C++20 but failed on the \
                 engine{flags}; this is a bug of velm_derive, please report it with this output:\n{}",
                indent(&output)
            ),
        }
    }

    /// Compiles a few lines that use what the engine needs of C++20, with
    /// the flags of the real compile; the error output when that fails.
    fn probe_cxx20(&self) -> Result<(), String> {
        let probe = self.out_dir.join("velm_cxx20_probe.cpp");
        std::fs::write(
            &probe,
            "#include <string_view>\n\
             struct P { int x; friend constexpr bool operator==(P, P) = default; };\n\
             static_assert(P{1} == P{1});\n\
             static_assert(std::string_view(\"c++20\").starts_with(\"c++\"));\n",
        )
        .map_err(|e| format!("cannot write {}: {e}", probe.display()))?;
        let mut compile = self.cxx.to_command();
        compile.arg(if self.cxx.is_like_msvc() { "-Zs" } else { "-fsyntax-only" }).arg(&probe);
        match run(&mut compile) {
            Ok(_) => Ok(()),
            Err(Failure::NotRun(e)) => Err(e.to_string()),
            Err(Failure::Failed(output)) => Err(output),
        }
    }

    /// The first line the compiler prints for `--version`, if it has one.
    fn version(&self) -> Option<String> {
        if self.cxx.is_like_msvc() {
            return None;
        }
        let output = self.bare_compiler().arg("--version").output().ok()?;
        let text = String::from_utf8_lossy(&output.stdout);
        text.lines().next().map(str::trim).filter(|l| !l.is_empty()).map(str::to_owned)
    }
}

/// What to do without a fit compiler, in the platform's own terms.
fn advice(host: &Host) -> String {
    if host.msvc() {
        "The derive's engine is written in C++20 and needs a C++20 compiler, such as MSVC 19.29 \
         (Visual Studio 2019 16.11) or newer, or clang-cl 13 or newer.\n\
         Install Visual Studio or its Build Tools with the C++ workload (no developer prompt is \
         needed), or point CXX at it, for example `CXX=clang-cl cargo build` \
         (CXXFLAGS adds flags; the engine is compiled with /std:c++20)."
            .to_owned()
    } else {
        let example = if host.vendor == "apple" { "clang++" } else { "g++-12" };
        format!(
            "The derive's engine is written in C++20 and needs a C++20 compiler, such as \
             g++ 11 or newer, or clang 13 or newer.\n\
             Install one, or point CXX at it, for example `CXX={example} cargo build` \
             (CXXFLAGS adds flags; the engine is compiled with -std=c++20)."
        )
    }
}

/// Which variable named a tool, for the messages.
fn origin(host: &Host, var: &str) -> String {
    match host.var(var) {
        Some((key, value)) => format!("`{value}` from {key}"),
        None => format!("the default, as {var} is not set"),
    }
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
        let arch = ARCHES
            .iter()
            .find(|(_, elf, coff, macho)| match self.format {
                "ELF" => *elf == self.code,
                "COFF" => *coff == self.code,
                _ => *macho == self.code,
            })
            .map(|(name, ..)| (*name).to_owned())
            .unwrap_or_else(|| format!("machine {:#x}", self.code));
        let bits = match self.bits64 {
            Some(true) => " 64-bit",
            Some(false) => " 32-bit",
            None => "",
        };
        format!("{arch} ({}{bits})", self.format)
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

fn machine_code(format: &str, arch: &str) -> Option<u32> {
    let (_, elf, coff, macho) = ARCHES.iter().find(|(name, ..)| *name == arch)?;
    let code = match format {
        "ELF" => *elf,
        "COFF" => *coff,
        _ => *macho,
    };
    (code != 0).then_some(code)
}

fn object_machine(bytes: &[u8]) -> Option<Machine> {
    let u16_at = |at: usize, big: bool| -> Option<u32> {
        let b: [u8; 2] = bytes.get(at..at + 2)?.try_into().ok()?;
        Some(if big { u16::from_be_bytes(b) } else { u16::from_le_bytes(b) } as u32)
    };
    let u32_le = |at: usize| -> Option<u32> { Some(u32::from_le_bytes(bytes.get(at..at + 4)?.try_into().ok()?)) };
    if bytes.starts_with(b"\x7fELF") {
        let big_endian = *bytes.get(5)? == 2;
        return Some(Machine {
            format: "ELF",
            code: u16_at(18, big_endian)?,
            bits64: Some(*bytes.get(4)? == 2),
            big_endian,
        });
    }
    match u32_le(0)? {
        0xfeed_facf | 0xfeed_face => {
            return Some(Machine {
                format: "Mach-O",
                code: u32_le(4)?,
                bits64: None,
                big_endian: false,
            })
        }
        _ => {}
    }
    // A COFF object starts with its machine; cl's /GL and /bigobj objects
    // start otherwise and are not checked.
    let code = u16_at(0, false)?;
    ARCHES.iter().any(|(_, _, coff, _)| *coff == code && code != 0).then_some(Machine {
        format: "COFF",
        code,
        bits64: None,
        big_endian: false,
    })
}

fn find(haystack: &[u8], needle: &[u8]) -> Option<usize> {
    haystack.windows(needle.len()).position(|w| w == needle)
}

/// Splits the sources into `n` groups of about equal weight (heaviest first,
/// each to the lightest group), keeping the sorted order within a group.
/// A source weighs its lines of code: bytes overweigh comments and the
/// derive's templates, which cost the compiler little.
fn split(sources: &[(String, PathBuf)], n: usize) -> Vec<Vec<&str>> {
    let weight = |p: &Path| -> u64 {
        let text = std::fs::read_to_string(p).unwrap_or_default();
        text.lines()
            .map(str::trim)
            .filter(|l| !l.is_empty() && !l.starts_with("//"))
            .count() as u64
    };
    let mut by_size: Vec<(u64, usize)> = sources.iter().enumerate().map(|(i, (_, p))| (weight(p), i)).collect();
    by_size.sort_by(|a, b| b.cmp(a));
    let mut load = vec![0u64; n];
    let mut group_of = vec![0usize; sources.len()];
    for (lines, i) in by_size {
        let lightest = (0..n).min_by_key(|&g| load[g]).unwrap();
        load[lightest] += lines;
        group_of[i] = lightest;
    }
    (0..n)
        .map(|g| {
            sources.iter().zip(&group_of).filter(|(_, &h)| h == g).map(|((name, _), _)| name.as_str()).collect()
        })
        .filter(|group: &Vec<&str>| !group.is_empty())
        .collect()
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
        let jobs: usize = super::env("NUM_JOBS").and_then(|n| n.parse().ok()).unwrap_or(1);
        if jobs < 2 {
            return None;
        }
        let Some(flags) = super::env("CARGO_MAKEFLAGS") else {
            return Some(Token::Unmanaged);
        };
        let auth = flags
            .split_whitespace()
            .filter_map(|f| f.strip_prefix("--jobserver-auth=").or_else(|| f.strip_prefix("--jobserver-fds=")))
            .next_back()?;
        acquire(auth)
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
                let (r, w): (u32, u32) = (r.parse().ok()?, w.parse().ok()?);
                (format!("/proc/self/fd/{r}"), format!("/proc/self/fd/{w}"))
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
    // The command without its environment, which `cc` sets in full.
    let mut text = format!("{:?}", command.get_program());
    for arg in command.get_args() {
        write!(text, " {arg:?}").unwrap();
    }
    writeln!(text, " exited with {}", output.status).unwrap();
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
