//! Fixture sources and the crates generated from them.
//!
//! Every fixture file becomes one package of a generated workspace, so that one
//! cargo call builds them all against one target directory: the C++ core and
//! the runtime are built once and shared. The generated files are rewritten
//! only when their text changes, so that cargo sees an unchanged fixture as
//! fresh.

use std::fs;
use std::io;
use std::path::{Path, PathBuf};

use crate::annotations::{AnnotationError, Annotations, ManifestKind, Toolchain};

/// What a fixture must do.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Mode {
    /// Must fail to compile with exactly the annotated diagnostics.
    CompileFail,
    /// Must compile (with only the annotated warnings), run, exit successfully
    /// and print exactly the `STDOUT` lines.
    RunPass,
}

impl Mode {
    /// The folder under `tests/fixtures/` that holds the fixtures of this mode.
    pub fn folder(self) -> &'static str {
        match self {
            Mode::CompileFail => "compile_fail",
            Mode::RunPass => "run_pass",
        }
    }

    fn package_prefix(self) -> &'static str {
        match self {
            Mode::CompileFail => "cf_",
            Mode::RunPass => "rp_",
        }
    }
}

/// One fixture file.
#[derive(Clone, Debug)]
pub struct Fixture {
    /// The file name without `.rs`.
    pub name: String,
    pub mode: Mode,
    /// The fixture in the repository.
    pub path: PathBuf,
    pub source: String,
    /// The annotations, or what is wrong with them.
    pub annotations: Result<Annotations, AnnotationError>,
}

impl Fixture {
    /// `compile_fail/name.rs`, how failures name the fixture.
    pub fn label(&self) -> String {
        format!("{}/{}.rs", self.mode.folder(), self.name)
    }

    /// The name of the generated package (and of its crate).
    pub fn package(&self) -> String {
        format!("{}{}", self.mode.package_prefix(), self.name)
    }

    /// The generated crate's source file, relative to its package.
    pub fn source_file(&self) -> &'static str {
        match self.mode {
            // A library needs no `main`, so a compile-fail case is only its case.
            Mode::CompileFail => "src/lib.rs",
            Mode::RunPass => "src/main.rs",
        }
    }
}

/// Reads every `*.rs` of `fixtures/compile_fail` and `fixtures/run_pass`,
/// sorted by mode and name.
pub fn discover(fixtures: &Path) -> io::Result<Vec<Fixture>> {
    let mut out = Vec::new();
    for mode in [Mode::CompileFail, Mode::RunPass] {
        let dir = fixtures.join(mode.folder());
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(e) if e.kind() == io::ErrorKind::NotFound => continue,
            Err(e) => return Err(io::Error::new(e.kind(), format!("{}: {e}", dir.display()))),
        };
        let mut found = Vec::new();
        for entry in entries {
            let path = entry?.path();
            if path.extension().is_some_and(|e| e == "rs") {
                found.push(path);
            }
        }
        found.sort();
        for path in found {
            let name = path.file_stem().map(|s| s.to_string_lossy().into_owned()).unwrap_or_default();
            if !is_fixture_name(&name) {
                return Err(io::Error::new(
                    io::ErrorKind::InvalidInput,
                    format!("{}: fixture names are lower-case letters, digits and `_`", path.display()),
                ));
            }
            let source =
                fs::read_to_string(&path).map_err(|e| io::Error::new(e.kind(), format!("{}: {e}", path.display())))?;
            let annotations = Annotations::parse(&source);
            out.push(Fixture { name, mode, path, source, annotations });
        }
    }
    Ok(out)
}

fn is_fixture_name(name: &str) -> bool {
    name.chars().next().is_some_and(|c| c.is_ascii_lowercase())
        && name.chars().all(|c| c.is_ascii_lowercase() || c.is_ascii_digit() || c == '_')
}

/// The absolute paths a generated manifest names.
#[derive(Clone, Debug)]
pub struct Packages {
    /// The runtime package `lor-vex`.
    pub runtime: PathBuf,
    /// The macros package `lor-vex-macros`.
    pub macros: PathBuf,
}

/// A TOML basic string holding `text`.
pub fn toml_string(text: &str) -> String {
    let mut out = String::from("\"");
    for c in text.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            c if c.is_control() => out.push_str(&format!("\\u{:04X}", c as u32)),
            c => out.push(c),
        }
    }
    out.push('"');
    out
}

/// The manifest of one fixture's package.
pub fn package_manifest(
    fixture: &Fixture,
    annotations: &Annotations,
    packages: &Packages,
    toolchain: Toolchain,
) -> String {
    let features = &annotations.features;
    let runtime = source(&packages.runtime, toolchain, features);
    let macros = source(&packages.macros, toolchain, features);
    let mut m = format!(
        "# Generated from tests/fixtures/{} by lor-vex-tests; rewritten on every run.\n\
         [package]\nname = \"{}\"\nversion = \"0.0.0\"\nedition = \"{}\"\npublish = false\n\n",
        fixture.label(),
        fixture.package(),
        annotations.edition
    );
    let dependency = match &annotations.manifest {
        ManifestKind::LorVex => Some(format!("lor-vex = {{ {runtime} }}")),
        ManifestKind::Renamed(name) => Some(format!("{name} = {{ package = \"lor-vex\", {runtime} }}")),
        ManifestKind::MacrosOnly => Some(format!("lor-vex-macros = {{ {macros} }}")),
        ManifestKind::Workspace => Some(format!("lor-vex = {{ workspace = true{} }}", feature_list(features))),
        ManifestKind::WorkspaceRenamed(name) => {
            Some(format!("{name} = {{ workspace = true{} }}", feature_list(features)))
        }
        ManifestKind::None => None,
    };
    if let Some(dependency) = dependency {
        m.push_str("[dependencies]\n");
        m.push_str(&dependency);
        m.push('\n');
    }
    for line in &annotations.cargo_lines {
        m.push_str(&substitute(line, packages));
        m.push('\n');
    }
    m
}

/// Where a generated dependency comes from: its path, and its features: the
/// fixture's `FEATURES` and, on nightly, `nightly`. Both packages have the
/// `nightly` feature, so it is written into every generated dependency rather
/// than passed as `--features lor-vex/nightly`, which cargo refuses when no
/// member declares `lor-vex` under that name (renamed or macros-only
/// dependencies).
fn source(path: &Path, toolchain: Toolchain, features: &[String]) -> String {
    let path = toml_string(&path.to_string_lossy());
    let mut all: Vec<String> = features.to_vec();
    if toolchain == Toolchain::Nightly {
        all.insert(0, "nightly".to_string());
    }
    format!("path = {path}{}", feature_list(&all))
}

/// `, features = [...]` for a dependency's inline table; nothing for none.
fn feature_list(features: &[String]) -> String {
    if features.is_empty() {
        return String::new();
    }
    let quoted: Vec<String> = features.iter().map(|f| toml_string(f)).collect();
    format!(", features = [{}]", quoted.join(", "))
}

/// `$RUNTIME` and `$MACROS` in a `CARGO` line: the packages' paths, escaped
/// for a TOML basic string.
fn substitute(line: &str, packages: &Packages) -> String {
    let inner = |p: &Path| {
        let quoted = toml_string(&p.to_string_lossy());
        quoted[1..quoted.len() - 1].to_string()
    };
    line.replace("$RUNTIME", &inner(&packages.runtime)).replace("$MACROS", &inner(&packages.macros))
}

/// The manifest of the generated workspace: its members and the dependencies
/// that members inherit.
pub fn workspace_manifest(members: &[(&Fixture, &Annotations)], packages: &Packages, toolchain: Toolchain) -> String {
    let runtime = source(&packages.runtime, toolchain, &[]);
    let macros = source(&packages.macros, toolchain, &[]);
    let mut m = String::from(
        "# Generated by lor-vex-tests; rewritten on every run.\n[workspace]\nresolver = \"2\"\nmembers = [\n",
    );
    for (fixture, _) in members {
        m.push_str(&format!("    \"{}\",\n", fixture.package()));
    }
    m.push_str("]\n\n[workspace.dependencies]\n");
    m.push_str(&format!("lor-vex = {{ {runtime} }}\nlor-vex-macros = {{ {macros} }}\n"));
    let mut renamed: Vec<&str> = members
        .iter()
        .filter_map(|(_, a)| match &a.manifest {
            ManifestKind::WorkspaceRenamed(name) => Some(name.as_str()),
            _ => None,
        })
        .collect();
    renamed.sort();
    renamed.dedup();
    for name in renamed.into_iter().filter(|n| !matches!(*n, "lor-vex" | "lor-vex-macros")) {
        m.push_str(&format!("{name} = {{ package = \"lor-vex\", {runtime} }}\n"));
    }
    // Fixtures are small: no debug info and no incremental state keeps the
    // builds and the target directory small.
    m.push_str("\n[profile.dev]\ndebug = false\nincremental = false\n");
    m
}

/// The generated workspace of one toolchain.
#[derive(Clone, Debug)]
pub struct FixtureWorkspace {
    pub dir: PathBuf,
    pub toolchain: Toolchain,
}

impl FixtureWorkspace {
    /// The package directory of a fixture.
    pub fn package_dir(&self, fixture: &Fixture) -> PathBuf {
        self.dir.join(fixture.package())
    }

    pub fn manifest(&self) -> PathBuf {
        self.dir.join("Cargo.toml")
    }

    /// The one target directory all fixtures of this workspace share.
    pub fn target_dir(&self) -> PathBuf {
        self.dir.join("target")
    }

    /// Writes the workspace with `members` (fixtures whose annotations parsed)
    /// and removes the packages of fixtures that are gone.
    pub fn write(&self, members: &[(&Fixture, &Annotations)], packages: &Packages) -> io::Result<()> {
        fs::create_dir_all(&self.dir)?;
        for (fixture, annotations) in members {
            let dir = self.package_dir(fixture);
            let manifest = package_manifest(fixture, annotations, packages, self.toolchain);
            write_if_changed(&dir.join("Cargo.toml"), &manifest)?;
            // A fixture that moved between modes leaves the other source behind.
            for stale in ["src/lib.rs", "src/main.rs"] {
                if stale != fixture.source_file() {
                    remove_if_present(&dir.join(stale))?;
                }
            }
            write_if_changed(&dir.join(fixture.source_file()), &fixture.source)?;
        }
        write_if_changed(&self.manifest(), &workspace_manifest(members, packages, self.toolchain))?;
        let keep: Vec<String> = members.iter().map(|(f, _)| f.package()).collect();
        for entry in fs::read_dir(&self.dir)? {
            let entry = entry?;
            let name = entry.file_name().to_string_lossy().into_owned();
            let generated = name.starts_with(Mode::CompileFail.package_prefix())
                || name.starts_with(Mode::RunPass.package_prefix());
            if generated && entry.file_type()?.is_dir() && !keep.contains(&name) {
                fs::remove_dir_all(entry.path())?;
            }
        }
        Ok(())
    }
}

fn write_if_changed(path: &Path, text: &str) -> io::Result<()> {
    if fs::read_to_string(path).is_ok_and(|old| old == text) {
        return Ok(());
    }
    if let Some(parent) = path.parent() {
        fs::create_dir_all(parent)?;
    }
    fs::write(path, text).map_err(|e| io::Error::new(e.kind(), format!("{}: {e}", path.display())))
}

fn remove_if_present(path: &Path) -> io::Result<()> {
    match fs::remove_file(path) {
        Err(e) if e.kind() != io::ErrorKind::NotFound => Err(e),
        _ => Ok(()),
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn fixture(mode: Mode, source: &str) -> (Fixture, Annotations) {
        let annotations = Annotations::parse(source).unwrap();
        let fixture = Fixture {
            name: "case".into(),
            mode,
            path: PathBuf::from("/repo/tests/fixtures/x/case.rs"),
            source: source.into(),
            annotations: Ok(annotations.clone()),
        };
        (fixture, annotations)
    }

    fn packages() -> Packages {
        Packages { runtime: PathBuf::from("/re\\p\"o/runtime"), macros: PathBuf::from("/repo/proc") }
    }

    #[test]
    fn manifests_per_kind() {
        struct Case {
            annotation: &'static str,
            dependencies: &'static str,
        }
        let cases = [
            Case { annotation: "", dependencies: "[dependencies]\nlor-vex = { path = \"/re\\\\p\\\"o/runtime\" }\n" },
            Case {
                annotation: "//~ MANIFEST renamed my-parser",
                dependencies: "[dependencies]\nmy-parser = { package = \"lor-vex\", path = \"/re\\\\p\\\"o/runtime\" }\n",
            },
            Case { annotation: "//~ MANIFEST macros-only", dependencies: "[dependencies]\nlor-vex-macros = { path = \"/repo/proc\" }\n" },
            Case { annotation: "//~ MANIFEST workspace", dependencies: "[dependencies]\nlor-vex = { workspace = true }\n" },
            Case { annotation: "//~ MANIFEST workspace-renamed p", dependencies: "[dependencies]\np = { workspace = true }\n" },
            Case {
                annotation: "//~ MANIFEST none\n//~ CARGO [target.'cfg(unix)'.dependencies]\n//~ CARGO lor-vex = { path = \"$RUNTIME\" }",
                dependencies: "[target.'cfg(unix)'.dependencies]\nlor-vex = { path = \"/re\\\\p\\\"o/runtime\" }\n",
            },
        ];
        for case in cases {
            let (f, a) = fixture(Mode::CompileFail, case.annotation);
            let manifest = package_manifest(&f, &a, &packages(), Toolchain::Stable);
            let want = format!(
                "# Generated from tests/fixtures/compile_fail/case.rs by lor-vex-tests; rewritten on every run.\n\
                 [package]\nname = \"cf_case\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n{}",
                case.dependencies
            );
            assert_eq!(manifest, want, "annotation: {:?}", case.annotation);
        }
    }

    #[test]
    fn features_go_into_the_dependency_of_every_kind() {
        struct Case {
            annotation: &'static str,
            dependency: &'static str,
        }
        let cases = [
            Case {
                annotation: "//~ FEATURES trace",
                dependency: "lor-vex = { path = \"/re\\\\p\\\"o/runtime\", features = [\"trace\"] }\n",
            },
            Case {
                annotation: "//~ MANIFEST macros-only\n//~ FEATURES trace",
                dependency: "lor-vex-macros = { path = \"/repo/proc\", features = [\"trace\"] }\n",
            },
            Case {
                annotation: "//~ MANIFEST workspace-renamed p\n//~ FEATURES trace nightly",
                dependency: "p = { workspace = true, features = [\"nightly\", \"trace\"] }\n",
            },
        ];
        for case in cases {
            let (f, a) = fixture(Mode::RunPass, case.annotation);
            let manifest = package_manifest(&f, &a, &packages(), Toolchain::Stable);
            assert!(manifest.ends_with(case.dependency), "{}: {manifest}", case.annotation);
        }
        // On nightly after `nightly`.
        let (f, a) = fixture(Mode::RunPass, "//~ FEATURES trace");
        let manifest = package_manifest(&f, &a, &packages(), Toolchain::Nightly);
        assert!(manifest.ends_with("features = [\"nightly\", \"trace\"] }\n"), "{manifest}");
    }

    #[test]
    fn nightly_dependencies_enable_the_feature() {
        let (f, a) = fixture(Mode::CompileFail, "//~ MANIFEST macros-only");
        let manifest = package_manifest(&f, &a, &packages(), Toolchain::Nightly);
        assert!(
            manifest.ends_with("lor-vex-macros = { path = \"/repo/proc\", features = [\"nightly\"] }\n"),
            "{manifest}"
        );
        let (g, b) = fixture(Mode::CompileFail, "//~ MANIFEST workspace-renamed p");
        let m = workspace_manifest(&[(&g, &b)], &packages(), Toolchain::Nightly);
        assert!(
            m.contains("p = { package = \"lor-vex\", path = \"/re\\\\p\\\"o/runtime\", features = [\"nightly\"] }\n"),
            "{m}"
        );
    }

    #[test]
    fn workspace_declares_renamed_inherited_dependencies_once() {
        let (a, aa) = fixture(Mode::CompileFail, "//~ MANIFEST workspace-renamed parser");
        let (mut b, ba) = fixture(Mode::RunPass, "//~ MANIFEST workspace-renamed parser");
        b.name = "other".into();
        let m = workspace_manifest(&[(&a, &aa), (&b, &ba)], &packages(), Toolchain::Stable);
        assert!(m.contains("members = [\n    \"cf_case\",\n    \"rp_other\",\n]\n"), "{m}");
        assert_eq!(
            m.matches("parser = { package = \"lor-vex\", path = \"/re\\\\p\\\"o/runtime\" }\n").count(),
            1,
            "{m}"
        );
    }
}
