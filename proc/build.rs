//! Compiles the C++ core of the macros with the system's C++ compiler and links it
//! statically. No build-dependency crates: the compiler is driven directly.
//!
//! - compiler: `$CXX`, else `c++` (`cl` on MSVC targets); archiver: `$AR`, else `ar`
//!   (`lib` on MSVC targets); extra flags: `$CXXFLAGS`, split at white space; the
//!   standard library linked: `$CXXSTDLIB`, else the one `-stdlib=` in the flags
//!   names, else libc++ on Apple and the BSDs and libstdc++ elsewhere (none on MSVC)
//! - the core is compiled as the units of `src/units/`: each includes the `.cpp`
//!   files of one part of the core, so that the standard headers and the core's
//!   own are parsed a few times rather than once per file, and inline code is
//!   generated once per unit. Every `.cpp` under `src/` but tests, benchmarks, fuzz
//!   targets and test support (`testing.cpp`, `*_testing.cpp`) must be included by
//!   exactly one unit; the CMake build checks that (this script trusts it, and
//!   fails only on a unit that includes a missing file). With fewer jobs than units,
//!   the units are compiled in groups, as many as there are jobs (at least one
//!   per optimization level), each group as one translation unit (see
//!   `build/units.rs`), so file-local names must differ across the whole core.
//! - C++20, position independent, hidden visibility, and the optimization level
//!   each unit names in a line `// Optimization: -O1` or `// Optimization: -Og`
//!   (`/O2` for both with MSVC). `-O1` is for the code an expansion runs for every
//!   token it reads or writes: it compiles in about two thirds of the time `-O2`
//!   takes, and runs within about a tenth of `-O2`'s speed. `-Og` is for the
//!   rest, which runs once per rule, item or manifest: it compiles in about two
//!   thirds of the time `-O1` takes and costs an expansion a few hundredths (all
//!   measured by tools/bench-build and tools/bench-expand)
//! - `NUM_JOBS` compiles in parallel, the largest first; an object is rebuilt only
//!   when a file it was compiled from changed (the compiler's dependency files say
//!   which) or the compiler or its flags did (all are then rebuilt)
//! - a compiler that cannot build the core is tried, after the fact, on
//!   `compiler_probe.cpp`, which asks for the oldest compilers the core is built
//!   with and uses the C++20 features the core relies on; when the probe fails
//!   too, the build stops with one message that names the compilers that work
//! - with `LORVEX_CXX_CACHE` set to a directory, the finished archive is kept
//!   there under a key of every source and header, the compiler, its version, the
//!   flags and the target, so other target directories (the end-to-end fixtures,
//!   another toolchain) reuse it instead of compiling the core again

#[path = "build/depfile.rs"]
mod depfile;
#[path = "build/units.rs"]
mod units;

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Command};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

use units::{Group, Level, Unit};

const NEEDS: &str = "lor-vex-macros needs a C++20 compiler: g++ 11 or later, clang 13 or later (with libstdc++ 11 \
or libc++ 14 or later), or Visual Studio 2019 16.11 or later; set CXX to one if the default is older";

/// What `probe` compiles: a compiler that fails on it cannot build the core.
const PROBE: &str = include_str!("compiler_probe.cpp");

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let src = manifest_dir.join("src");
    let msvc = env::var("CARGO_CFG_TARGET_ENV").map(|e| e == "msvc").unwrap_or(false);

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=compiler_probe.cpp");
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB", "LORVEX_CXX_CACHE"] {
        println!("cargo:rerun-if-env-changed={var}");
    }

    let mut sources = Vec::new();
    collect(&src, &mut sources);
    units::sort(&mut sources, |a, b| a < b);
    for path in &sources {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    let units_dir = src.join("units");
    let units = units_by_cost(&src, &units_dir, &sources);
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(2)
        .clamp(1, 64);

    let cxx = Compiler {
        program: env::var_os("CXX").unwrap_or_else(|| if msvc { "cl".into() } else { "c++".into() }),
        flags: compile_flags(msvc, &src),
        extra: env::var("CXXFLAGS").map(|f| f.split_whitespace().map(OsString::from).collect()).unwrap_or_default(),
        msvc,
    };
    let lib = out_dir.join(if msvc { "lorvex_core.lib" } else { "liblorvex_core.a" });
    let mut core_files: Vec<&PathBuf> = Vec::new();
    for path in &sources {
        if is_core(path) {
            core_files.push(path);
        }
    }
    let command = cxx.command();
    let cached = env::var_os("LORVEX_CXX_CACHE")
        .filter(|d| !d.is_empty())
        .map(|dir| PathBuf::from(dir).join(format!("{}-{}", archive_key(&command, &src, &core_files), lib_name(&lib))));

    let reused = cached.as_ref().is_some_and(|c| fs::copy(c, &lib).is_ok());
    if !reused {
        let sources = translation_units(&units, jobs, &out_dir);
        let objects = compile_all(&cxx, &command, &src, &sources, jobs, &out_dir);
        archive(msvc, &objects, &lib);
        if let Some(cached) = &cached {
            store(&lib, cached);
        }
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=lorvex_core");
    link_cxx_stdlib(msvc, &[&cxx.flags[..], &cxx.extra[..]].concat());
}

fn collect(dir: &Path, out: &mut Vec<PathBuf>) {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", dir.display())));
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect(&path, out);
        } else if path.extension().is_some_and(|e| e == "cpp" || e == "h") {
            out.push(path);
        }
    }
}

fn stem(path: &Path) -> &str {
    path.file_stem().and_then(|s| s.to_str()).unwrap_or("")
}

/// True for the files the archive is made of: headers and `.cpp` files that are
/// neither tests, benchmarks, fuzz targets nor test support.
fn is_core(path: &Path) -> bool {
    match path.extension().and_then(|e| e.to_str()) {
        Some("h") => true,
        Some("cpp") => {
            let stem = stem(path);
            !(stem.ends_with("_test")
                || stem.ends_with("_bench")
                || stem.ends_with("_fuzz")
                || stem == "testing"
                || stem.ends_with("_testing"))
        }
        _ => false,
    }
}

/// The files `text` includes with `#include "dir/file"`, as paths under `src`.
fn quoted_includes(src: &Path, text: &str) -> Vec<PathBuf> {
    let mut included = Vec::new();
    for line in text.lines() {
        if let Some((file, _)) = line.trim().strip_prefix("#include \"").and_then(|rest| rest.split_once('"')) {
            included.push(src.join(file));
        }
    }
    included
}

/// The `.cpp` files a unit includes.
fn unit_parts(src: &Path, text: &str) -> Vec<PathBuf> {
    let mut parts = quoted_includes(src, text);
    parts.retain(|p| p.extension().is_some_and(|e| e == "cpp"));
    parts
}

/// An estimate of what compiling `parts` costs: the lines of code (comments and
/// blank lines left out) of the parts and of every header of the core they
/// include, each file once. Against the instructions g++ 12 executes to compile
/// each unit, it is right to within about an eighth.
fn unit_cost(src: &Path, parts: &[PathBuf]) -> u64 {
    let mut seen: Vec<PathBuf> = Vec::new();
    let mut pending = parts.to_vec();
    let mut cost = 0;
    while let Some(file) = pending.pop() {
        if seen.contains(&file) {
            continue;
        }
        seen.push(file.clone());
        let Ok(text) = fs::read_to_string(&file) else { continue };
        for line in text.lines() {
            let line = line.trim();
            if !line.is_empty() && !line.starts_with("//") {
                cost += 1;
            }
        }
        pending.extend(quoted_includes(src, &text));
    }
    cost
}

/// The units of `units_dir`, each with an estimate of what it costs to compile
/// (see unit_cost, weighed by Level::weight). Fails when a unit includes a file
/// that is not there or names no optimization level. That every core `.cpp` file
/// is in exactly one unit is checked by the CMake build (`make test` configures
/// it first), not here: it is a fact of the source tree, not of the machine
/// that builds it.
fn units_by_cost(src: &Path, units_dir: &Path, sources: &[PathBuf]) -> Vec<Unit> {
    let mut units: Vec<Unit> = Vec::new();
    let mut problems = Vec::new();
    for unit in sources {
        if unit.parent() != Some(units_dir) || !unit.extension().is_some_and(|e| e == "cpp") {
            continue;
        }
        let text = fs::read_to_string(unit).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", unit.display())));
        let level = Level::of_unit(&text).unwrap_or_else(|| {
            problems.push(format!(
                "{} names no optimization level of the two: it needs a line `// Optimization: -O1` (code that \
                 runs for every token an expansion reads or writes) or `// Optimization: -Og` (the rest)",
                unit.display()
            ));
            Level::O1
        });
        let parts = unit_parts(src, &text);
        for part in &parts {
            if !part.is_file() {
                problems.push(format!("{} includes {}, which does not exist", unit.display(), part.display()));
            }
        }
        units.push(Unit { path: unit.clone(), level, cost: unit_cost(src, &parts) * level.weight() });
    }
    if !problems.is_empty() {
        fail(&format!("the translation units of the C++ core do not add up:\n{}", problems.join("\n")));
    }
    units
}

/// What to compile (see units::groups), each with its level; a group of several
/// units is compiled from a file in `out_dir` that includes them.
fn translation_units(units: &[Unit], jobs: usize, out_dir: &Path) -> Vec<(PathBuf, Level)> {
    let groups = units::groups(units, jobs);
    let dir = out_dir.join("units");
    fs::create_dir_all(&dir).unwrap_or_else(|e| fail(&format!("cannot create {}: {e}", dir.display())));
    let mut sources = Vec::new();
    for Group { level, members, .. } in groups {
        if let [only] = members[..] {
            sources.push((only.to_path_buf(), level));
            continue;
        }
        let mut text = String::new();
        let mut name = String::new();
        for unit in members {
            text.push_str(&format!("#include \"units/{}.cpp\"\n", stem(unit)));
            if !name.is_empty() {
                name.push('+');
            }
            name.push_str(stem(unit));
        }
        let file = dir.join(format!("{name}.cpp"));
        // Written only when it changes, so that its object stays up to date.
        if fs::read_to_string(&file).ok().as_deref() != Some(text.as_str()) {
            fs::write(&file, &text).unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", file.display())));
        }
        sources.push((file, level));
    }
    sources
}

/// How the core is compiled.
struct Compiler {
    program: OsString,
    /// The build script's own flags, but the level.
    flags: Vec<OsString>,
    /// `$CXXFLAGS`, after the level, so that they may change it too.
    extra: Vec<OsString>,
    msvc: bool,
}

impl Compiler {
    /// A command that compiles `source` into `object` at `level`.
    fn compile(&self, source: &Path, object: &Path, level: Level) -> Command {
        let mut cmd = Command::new(&self.program);
        cmd.args(&self.flags).arg(level.flag(self.msvc)).args(&self.extra);
        if self.msvc {
            let mut fo = OsString::from("/Fo");
            fo.push(object.as_os_str());
            cmd.arg("/c").arg(source).arg(fo);
        } else {
            cmd.arg("-c").arg(source).arg("-o").arg(object);
        }
        cmd
    }

    /// The compiler, what it says its version is, and the flags, one to a line:
    /// what makes an object what it is, beside its sources (which name each
    /// unit's level). (`cl` knows no `--version` but names its version in its
    /// complaint about it.)
    fn command(&self) -> String {
        let said = Command::new(&self.program).arg("--version").output();
        let version = said.map(|o| [o.stdout, o.stderr].concat()).unwrap_or_default();
        let mut command = format!("{}\n{}", self.name(), String::from_utf8_lossy(&version).trim_end());
        for flag in self.flags.iter().chain(&self.extra) {
            command.push('\n');
            command.push_str(&flag.to_string_lossy());
        }
        command
    }

    fn name(&self) -> std::borrow::Cow<'_, str> {
        self.program.to_string_lossy()
    }
}

fn compile_flags(msvc: bool, src: &Path) -> Vec<OsString> {
    let mut flags: Vec<OsString> = if msvc {
        ["/nologo", "/std:c++20", "/EHsc", "/utf-8", "/MD"].iter().map(OsString::from).collect()
    } else {
        ["-std=c++20", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-w"]
            .iter()
            .map(OsString::from)
            .collect()
    };
    let mut include = OsString::from(if msvc { "/I" } else { "-I" });
    include.push(src.as_os_str());
    flags.push(include);
    flags
}

/// Fails with one clear message when the compiler is missing or lacks C++20.
fn probe(cxx: &Compiler, out_dir: &Path) {
    let file = out_dir.join("compiler_probe.cpp");
    fs::write(&file, PROBE).unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", file.display())));
    let obj = out_dir.join(if cxx.msvc { "compiler_probe.obj" } else { "compiler_probe.o" });
    match cxx.compile(&file, &obj, Level::O1).output() {
        Err(e) => fail(&format!("{NEEDS}. Running `{}` failed: {e}", cxx.name())),
        Ok(out) if !out.status.success() => {
            // The first error says what is missing; the rest follow from it.
            let errors = String::from_utf8_lossy(&out.stderr).into_owned() + &String::from_utf8_lossy(&out.stdout);
            let first = errors.lines().find(|line| line.contains("error")).unwrap_or(&errors);
            fail(&format!("{NEEDS}. `{}` cannot build the core:\n{first}", cxx.name()))
        }
        Ok(_) => {}
    }
}

fn object_name(src: &Path, out_dir: &Path, unit: &Path, msvc: bool) -> String {
    let rel = unit.strip_prefix(src).or_else(|_| unit.strip_prefix(out_dir)).unwrap_or(unit).with_extension("");
    let flat = rel.to_string_lossy().replace(['/', '\\'], "__");
    format!("{flat}.{}", if msvc { "obj" } else { "o" })
}

/// True when `object` is older than its source or any header its dependency file lists.
fn stale(object: &Path, depfile: &Path, unit: &Path) -> bool {
    let Ok(built) = fs::metadata(object).and_then(|m| m.modified()) else { return true };
    let Ok(deps) = fs::read_to_string(depfile) else { return true };
    let newer = |p: &Path| fs::metadata(p).and_then(|m| m.modified()).map(|t| t > built).unwrap_or(true);
    if newer(unit) {
        return true;
    }
    depfile::dependencies(&deps).iter().any(|dep| newer(Path::new(dep)))
}

fn compile_all(
    cxx: &Compiler,
    command: &str,
    src: &Path,
    units: &[(PathBuf, Level)],
    jobs: usize,
    out_dir: &Path,
) -> Vec<PathBuf> {
    let obj_dir = out_dir.join("obj");
    // Objects of another compiler or of other flags are stale whatever their
    // dependency files say: start again.
    let command_file = obj_dir.join("command");
    if fs::read_to_string(&command_file).ok().as_deref() != Some(command) {
        let _ = fs::remove_dir_all(&obj_dir);
    }
    fs::create_dir_all(&obj_dir).unwrap_or_else(|e| fail(&format!("cannot create {}: {e}", obj_dir.display())));
    fs::write(&command_file, command)
        .unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", command_file.display())));
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::<String>::new());
    let msvc = cxx.msvc;
    let mut objects: Vec<PathBuf> = Vec::new();
    for (unit, _) in units {
        objects.push(obj_dir.join(object_name(src, out_dir, unit, msvc)));
    }
    thread::scope(|scope| {
        for _ in 0..jobs.min(units.len().max(1)) {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                let Some((unit, level)) = units.get(i) else { break };
                let object = &objects[i];
                let depfile = object.with_extension("d");
                if !msvc && !stale(object, &depfile, unit) {
                    continue;
                }
                let mut cmd = cxx.compile(unit, object, *level);
                if !msvc {
                    cmd.arg("-MMD").arg("-MF").arg(&depfile);
                }
                let result = cmd.output();
                let message = match result {
                    Ok(out) if out.status.success() => continue,
                    Ok(out) => format!(
                        "{}\n{}{}",
                        unit.display(),
                        String::from_utf8_lossy(&out.stdout),
                        String::from_utf8_lossy(&out.stderr)
                    ),
                    Err(e) => format!("{NEEDS}. Running `{}` failed: {e}", cxx.name()),
                };
                failures.lock().unwrap().push(message);
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        // Errors of a compiler too old for the core are long and say little; the
        // probe turns them into one message.
        probe(cxx, out_dir);
        fail(&format!("compiling the C++ core failed:\n{}", failures.join("\n")));
    }
    objects
}

fn lib_name(lib: &Path) -> String {
    lib.file_name().map(|n| n.to_string_lossy().into_owned()).unwrap_or_default()
}

/// FNV-1a over everything the archive depends on: the compiler command (see
/// Compiler::command), the target, and each core file's path and bytes.
fn archive_key(command: &str, src: &Path, files: &[&PathBuf]) -> String {
    let mut hash: u64 = 0xcbf2_9ce4_8422_2325;
    let mut feed = |bytes: &[u8]| {
        for &b in bytes.iter().chain([0xffu8].iter()) {
            hash ^= u64::from(b);
            hash = hash.wrapping_mul(0x0100_0000_01b3);
        }
    };
    feed(command.as_bytes());
    feed(env::var("TARGET").unwrap_or_default().as_bytes());
    for file in files {
        feed(file.strip_prefix(src).unwrap_or(file).to_string_lossy().as_bytes());
        feed(&fs::read(file).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", file.display()))));
    }
    format!("{hash:016x}")
}

/// Puts the archive into the cache; a write that fails only costs the reuse.
fn store(lib: &Path, cached: &Path) {
    let Some(dir) = cached.parent() else { return };
    let partial = cached.with_extension(format!("partial-{}", process::id()));
    if fs::create_dir_all(dir).is_ok() && fs::copy(lib, &partial).is_ok() && fs::rename(&partial, cached).is_err() {
        let _ = fs::remove_file(&partial);
    }
}

fn archive(msvc: bool, objects: &[PathBuf], lib: &Path) {
    let tool = env::var_os("AR").unwrap_or_else(|| if msvc { "lib".into() } else { "ar".into() });
    let _ = fs::remove_file(lib);
    let mut cmd = Command::new(&tool);
    if msvc {
        let mut out = OsString::from("/OUT:");
        out.push(lib.as_os_str());
        cmd.arg("/nologo").arg(out);
    } else {
        cmd.arg("crs").arg(lib);
    }
    cmd.args(objects);
    match cmd.output() {
        Ok(out) if out.status.success() => {}
        Ok(out) => fail(&format!("archiving the C++ core failed:\n{}", String::from_utf8_lossy(&out.stderr))),
        Err(e) => fail(&format!("running the archiver `{}` failed: {e}", tool.to_string_lossy())),
    }
}

/// Links the C++ standard library the core was compiled against: `$CXXSTDLIB`
/// (empty: none), else the one a `-stdlib=` flag chose, else the platform's
/// (MSVC links its own).
fn link_cxx_stdlib(msvc: bool, flags: &[OsString]) {
    if let Ok(lib) = env::var("CXXSTDLIB") {
        if !lib.is_empty() {
            println!("cargo:rustc-link-lib={lib}");
        }
        return;
    }
    if msvc {
        return;
    }
    let chosen = flags.iter().rev().find_map(|f| f.to_str()?.strip_prefix("-stdlib=lib"));
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let lib = chosen.unwrap_or(match os.as_str() {
        "macos" | "ios" | "freebsd" | "openbsd" | "android" => "c++",
        _ => "stdc++",
    });
    println!("cargo:rustc-link-lib={lib}");
}

fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    process::exit(1);
}
