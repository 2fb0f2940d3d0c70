//! Builds a fixture workspace with one cargo call and sorts what cargo
//! reports (`--message-format=json`) by fixture package.

use std::collections::HashMap;
use std::ffi::OsString;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

use crate::annotations::Toolchain;
use crate::diagnostic::{Diagnostic, Level, PathContext};
use crate::fixture::{Fixture, FixtureWorkspace};
use crate::json::Json;

/// How to start cargo for a toolchain.
#[derive(Clone, Debug)]
pub struct Cargo {
    pub toolchain: Toolchain,
    program: OsString,
    leading_args: Vec<&'static str>,
}

/// Variables of the test process that would make the inner cargo build
/// somewhere else or with another compiler.
const CLEARED_ALWAYS: [&str; 3] = ["CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "CARGO_MANIFEST_DIR"];
const CLEARED_FOR_NIGHTLY: [&str; 4] = ["RUSTUP_TOOLCHAIN", "RUSTC", "RUSTDOC", "CARGO"];

impl Cargo {
    /// Stable: the cargo that runs the tests (`CARGO` at run time, else the
    /// one that built them). Nightly: `cargo +nightly` through rustup.
    pub fn new(toolchain: Toolchain) -> Cargo {
        match toolchain {
            Toolchain::Stable => Cargo {
                toolchain,
                program: std::env::var_os("CARGO").unwrap_or_else(|| env!("CARGO").into()),
                leading_args: Vec::new(),
            },
            Toolchain::Nightly => Cargo { toolchain, program: "cargo".into(), leading_args: vec!["+nightly"] },
        }
    }

    /// A command for this cargo with the variables above cleared.
    pub fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.leading_args);
        for var in CLEARED_ALWAYS {
            command.env_remove(var);
        }
        if self.toolchain == Toolchain::Nightly {
            for var in CLEARED_FOR_NIGHTLY {
                command.env_remove(var);
            }
        }
        command
    }

    /// `cargo --version` when this cargo can be started, else None.
    pub fn version(&self) -> Option<String> {
        let output = self.command().arg("--version").stdin(Stdio::null()).output().ok()?;
        output.status.success().then(|| String::from_utf8_lossy(&output.stdout).trim().to_string())
    }
}

/// What the build reported for one fixture package.
#[derive(Clone, Debug, Default)]
pub struct PackageReport {
    /// Top-level diagnostics, rustc's summaries left out, in emission order.
    pub diagnostics: Vec<Diagnostic>,
    /// Whether the fixture's crate was built (cargo reported its artifact).
    pub built: bool,
    /// The binary, for a fixture that has one and was built.
    pub executable: Option<PathBuf>,
}

/// What one cargo call reported.
#[derive(Clone, Debug)]
pub struct BuildReport {
    /// By package name.
    pub packages: HashMap<String, PackageReport>,
    /// Errors of packages that are not fixtures (the runtime, the macros),
    /// as rustc rendered them.
    pub foreign_errors: Vec<String>,
    /// cargo's own output on stderr (progress, build-script failures).
    pub stderr: String,
    /// The command line, for reproducing a failure by hand.
    pub command_line: String,
}

/// The text replacements applied to reported messages of one fixture: its
/// package directory becomes `$DIR`, the fixture workspace `$WORKSPACE`, the
/// repository root `$ROOT`.
pub fn replacements(package_dir: &Path, workspace: &Path, root: &Path) -> Vec<(String, String)> {
    vec![
        (package_dir.display().to_string(), "$DIR".to_string()),
        (workspace.display().to_string(), "$WORKSPACE".to_string()),
        (root.display().to_string(), "$ROOT".to_string()),
    ]
}

/// Builds `members` of `workspace` with one `cargo build --offline
/// --keep-going`, so that a failing fixture does not stop the others. Only
/// they are selected (`-p`), so the features of their dependencies are theirs
/// alone: cargo unifies features over the packages a build selects.
pub fn build(
    cargo: &Cargo,
    workspace: &FixtureWorkspace,
    members: &[&Fixture],
    root: &Path,
) -> io::Result<BuildReport> {
    let mut command = cargo.command();
    command
        .arg("build")
        .arg("--offline")
        .arg("--keep-going")
        .arg("--message-format=json")
        .args(members.iter().flat_map(|f| ["-p".to_string(), f.package()]))
        .arg("--manifest-path")
        .arg(workspace.manifest())
        .arg("--target-dir")
        .arg(workspace.target_dir())
        .current_dir(&workspace.dir)
        .stdin(Stdio::null());
    // Every fixture workspace (one per toolchain) links the same C++ core: build
    // it once for all of them (see proc/build.rs).
    if std::env::var_os("LORVEX_CXX_CACHE").is_none() {
        if let Some(generated) = workspace.dir.parent() {
            command.env("LORVEX_CXX_CACHE", generated.join("cxx-cache"));
        }
    }
    let command_line = format!("{command:?}");
    let output = command.output().map_err(|e| io::Error::new(e.kind(), format!("cannot start {command_line}: {e}")))?;
    let stdout = String::from_utf8_lossy(&output.stdout);

    struct Member {
        package: String,
        manifest: PathBuf,
        source: PathBuf,
        replacements: Vec<(String, String)>,
    }
    let members: Vec<Member> = members
        .iter()
        .map(|f| {
            let dir = workspace.package_dir(f);
            Member {
                package: f.package(),
                manifest: dir.join("Cargo.toml"),
                source: dir.join(f.source_file()),
                replacements: replacements(&dir, &workspace.dir, root),
            }
        })
        .collect();
    let mut packages: HashMap<String, PackageReport> =
        members.iter().map(|m| (m.package.clone(), PackageReport::default())).collect();
    let mut foreign_errors = Vec::new();

    for line in stdout.lines().filter(|l| l.starts_with('{')) {
        let message = Json::parse(line).map_err(|e| {
            io::Error::new(io::ErrorKind::InvalidData, format!("cargo printed a line that is not JSON ({e}): {line}"))
        })?;
        let manifest = message.get("manifest_path").and_then(Json::as_str).map(PathBuf::from);
        let member = manifest.as_deref().and_then(|m| members.iter().find(|x| same_path(&x.manifest, m)));
        match message.get("reason").and_then(Json::as_str) {
            Some("compiler-message") => {
                let Some(body) = message.get("message") else { continue };
                let Some(member) = member else {
                    if body.get("level").and_then(Json::as_str) == Some("error") {
                        let rendered = body.get("rendered").and_then(Json::as_str).unwrap_or("(no rendering)");
                        foreign_errors.push(rendered.to_string());
                    }
                    continue;
                };
                let paths = PathContext {
                    workspace: &workspace.dir,
                    source: &member.source,
                    root,
                    replacements: &member.replacements,
                };
                if let Some(d) = Diagnostic::from_rustc(body, &paths) {
                    if !d.is_summary() && d.level != Level::Note {
                        packages.get_mut(&member.package).expect("every member has a report").diagnostics.push(d);
                    }
                }
            }
            Some("compiler-artifact") => {
                if let Some(member) = member {
                    let report = packages.get_mut(&member.package).expect("every member has a report");
                    report.built = true;
                    if let Some(exe) = message.get("executable").and_then(Json::as_str) {
                        report.executable = Some(PathBuf::from(exe));
                    }
                }
            }
            _ => {}
        }
    }
    Ok(BuildReport {
        packages,
        foreign_errors,
        stderr: String::from_utf8_lossy(&output.stderr).into_owned(),
        command_line,
    })
}

fn same_path(a: &Path, b: &Path) -> bool {
    a == b || matches!((a.canonicalize(), b.canonicalize()), (Ok(x), Ok(y)) if x == y)
}
