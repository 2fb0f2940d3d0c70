//! End-to-end test harness of lor-vex: builds fixture crates with the real
//! compiler and compares what it reports, and what their binaries print, with
//! the fixtures' `//~` annotations (see `annotations` and `tests/README.md`).
//!
//! The fixtures of a toolchain are members of one generated workspace under
//! `<target>/e2e-fixtures/<toolchain>/`, built by one cargo call into one
//! target directory.

pub mod annotations;
pub mod cargo;
pub mod check;
pub mod diagnostic;
pub mod fixture;
pub mod json;

use std::io;
use std::path::{Path, PathBuf};

pub use annotations::Toolchain;
use cargo::Cargo;
use fixture::{Fixture, FixtureWorkspace, Mode, Packages};

/// Set to a text to build and check only the fixtures whose label
/// (`compile_fail/name.rs`) contains it.
pub const FILTER_VAR: &str = "LOR_VEX_FIXTURES";

/// Where everything is, computed at run time from this package's location.
#[derive(Clone, Debug)]
pub struct Paths {
    /// The repository (workspace) root.
    pub root: PathBuf,
    /// `tests/fixtures`.
    pub fixtures: PathBuf,
    pub packages: Packages,
    /// `<target>/e2e-fixtures`: one generated workspace per toolchain.
    pub generated: PathBuf,
}

impl Paths {
    pub fn from_env() -> io::Result<Paths> {
        let manifest_dir = std::env::var_os("CARGO_MANIFEST_DIR")
            .map(PathBuf::from)
            .unwrap_or_else(|| PathBuf::from(env!("CARGO_MANIFEST_DIR")));
        let root = canonical(&manifest_dir.join(".."))?;
        let target = match std::env::var_os("CARGO_TARGET_DIR").map(PathBuf::from) {
            Some(dir) if dir.is_absolute() => dir,
            Some(dir) => root.join(dir),
            None => root.join("target"),
        };
        let generated = target.join("e2e-fixtures");
        std::fs::create_dir_all(&generated)?;
        Ok(Paths {
            fixtures: canonical(&manifest_dir.join("fixtures"))?,
            packages: Packages { runtime: canonical(&root.join("runtime"))?, macros: canonical(&root.join("proc"))? },
            generated: canonical(&generated)?,
            root,
        })
    }
}

fn canonical(path: &Path) -> io::Result<PathBuf> {
    path.canonicalize().map_err(|e| io::Error::new(e.kind(), format!("{}: {e}", path.display())))
}

/// The outcome of building and checking the fixtures of some modes with one
/// toolchain.
#[derive(Debug)]
pub struct SuiteRun {
    pub toolchain: Toolchain,
    /// Why nothing could be checked (no fixtures directory, cargo could not
    /// start, the runtime or macros failed to build).
    pub setup_error: Option<String>,
    /// Each fixture's label, mode and failure report.
    pub results: Vec<(String, Mode, Result<(), String>)>,
}

impl SuiteRun {
    /// Panics with every failure of the fixtures of `mode`, or when nothing
    /// could be checked.
    pub fn assert_mode(&self, mode: Mode) {
        if let Some(e) = &self.setup_error {
            panic!("end-to-end fixtures ({}) could not be checked:\n{e}", self.toolchain.name());
        }
        let results: Vec<_> = self.results.iter().filter(|(_, m, _)| *m == mode).collect();
        let failures: Vec<&str> = results.iter().filter_map(|(_, _, r)| r.as_ref().err().map(String::as_str)).collect();
        for (label, _, result) in &results {
            eprintln!("{} {label} ({})", if result.is_ok() { "ok    " } else { "FAILED" }, self.toolchain.name());
        }
        if !failures.is_empty() {
            panic!(
                "{} of {} {} fixtures failed ({}):\n\n{}\n",
                failures.len(),
                results.len(),
                mode.folder(),
                self.toolchain.name(),
                failures.join("\n\n")
            );
        }
    }
}

/// Discovers the fixtures of `modes`, writes the workspace of `toolchain`,
/// builds it with one cargo call and checks every fixture.
pub fn run_suite(toolchain: Toolchain, modes: &[Mode]) -> SuiteRun {
    let mut run = SuiteRun { toolchain, setup_error: None, results: Vec::new() };
    if let Err(e) = run_suite_into(&mut run, modes) {
        run.setup_error = Some(e);
    }
    run
}

fn run_suite_into(run: &mut SuiteRun, modes: &[Mode]) -> Result<(), String> {
    let paths = Paths::from_env().map_err(|e| e.to_string())?;
    let filter = std::env::var(FILTER_VAR).unwrap_or_default();
    let fixtures: Vec<Fixture> = fixture::discover(&paths.fixtures)
        .map_err(|e| e.to_string())?
        .into_iter()
        .filter(|f| modes.contains(&f.mode) && f.label().contains(&filter))
        .collect();
    let workspace = FixtureWorkspace { dir: paths.generated.join(run.toolchain.name()), toolchain: run.toolchain };
    // A fixture whose annotations do not parse is reported, not built.
    let members: Vec<(&Fixture, &annotations::Annotations)> =
        fixtures.iter().filter_map(|f| f.annotations.as_ref().ok().map(|a| (f, a))).collect();
    workspace.write(&members, &paths.packages).map_err(|e| format!("writing {}: {e}", workspace.dir.display()))?;
    // One build per set of `FEATURES`, the fixtures without any first: a
    // feature of lor-vex that one fixture enables would reach every fixture
    // built with it.
    let mut groups: Vec<(&[String], Vec<&Fixture>)> = Vec::new();
    for (fixture, annotations) in &members {
        match groups.iter_mut().find(|(features, _)| *features == annotations.features.as_slice()) {
            Some((_, group)) => group.push(fixture),
            None => groups.push((&annotations.features, vec![fixture])),
        }
    }
    groups.sort_by(|a, b| a.0.cmp(b.0));
    let mut build = cargo::BuildReport {
        packages: Default::default(),
        foreign_errors: Vec::new(),
        stderr: String::new(),
        command_line: String::new(),
    };
    let cargo = Cargo::new(run.toolchain);
    for (_, group) in &groups {
        let report = cargo::build(&cargo, &workspace, group, &paths.root).map_err(|e| e.to_string())?;
        if !report.foreign_errors.is_empty() {
            return Err(format!(
                "the packages the fixtures depend on failed to build ({}):\n\n{}",
                report.command_line,
                report.foreign_errors.join("\n")
            ));
        }
        build.packages.extend(report.packages);
        build.stderr.push_str(&report.stderr);
        if !build.command_line.is_empty() {
            build.command_line.push_str("; ");
        }
        build.command_line.push_str(&report.command_line);
    }
    for f in &fixtures {
        let result = check::check_fixture(f, run.toolchain, &build, &workspace.package_dir(f));
        run.results.push((f.label(), f.mode, result));
    }
    Ok(())
}
