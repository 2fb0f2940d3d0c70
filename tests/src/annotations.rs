//! The `//~` annotations of a fixture source: what the compiler must report,
//! how the fixture's manifest is written, what its binary must print.
//!
//! ```text
//! //~ ERROR 3:17 expected identifier         an error at line 3, column 17
//! //~ WARNING 4:9 unused variable: `x`
//! //~ PANIC 1:10 lor-vex should be present in `Cargo.toml`: {..}
//! //~ NOTE 7:5 first definition of rule here  a note of lor-vex's diagnostic (below)
//! //~ | NOTE 2:1 required by this bound       a child rustc attaches to the error above
//! //~ | HELP - consider adding `;`            `-`: a child without a span
//! //~[nightly] ERROR ...                      checked only with that toolchain
//! //~ MANIFEST renamed parser                 how the fixture depends on lor-vex
//! //~ CARGO [dev-dependencies]                a line appended to the fixture's manifest
//! //~ EDITION 2024
//! //~ FEATURES trace                         features of the fixture's lor-vex dependency
//! //~ STDOUT Shape::Circle                    one line the binary must print
//! //~ STDERR lor-vex-trace enter Digit 1:1     one line it must print on stderr
//! ```
//!
//! A position is `line:column` in the fixture, `path:line:column` in another
//! file (relative to the repository root when inside it) or `-` for none.
//! `{..}` in a message matches any text; `\n` stands for a line break.
//!
//! lor-vex reports a diagnostic's notes through the compiler's diagnostic
//! interface on nightly (with the `nightly` feature) and as separate errors
//! whose message starts with "note: " on stable; a `NOTE` line states both:
//! a child of the error above it on nightly, an error of its own on stable.

use std::fmt;

use crate::diagnostic::{Diagnostic, Level, Place, NEWLINE};

/// The compiler a build runs with.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Toolchain {
    /// The toolchain that runs the tests, with default features.
    Stable,
    /// `cargo +nightly` with the `nightly` feature of lor-vex.
    Nightly,
}

impl Toolchain {
    pub fn name(self) -> &'static str {
        match self {
            Toolchain::Stable => "stable",
            Toolchain::Nightly => "nightly",
        }
    }
}

/// How a fixture's manifest names its dependency on lor-vex.
#[derive(Clone, Debug, PartialEq, Eq)]
pub enum ManifestKind {
    /// `lor-vex = { path = ... }` (the default).
    LorVex,
    /// `NAME = { package = "lor-vex", path = ... }`.
    Renamed(String),
    /// Only `lor-vex-macros = { path = ... }`: the macros without their runtime.
    MacrosOnly,
    /// `lor-vex = { workspace = true }`, declared in the fixture workspace.
    Workspace,
    /// `NAME = { workspace = true }`, declared in the fixture workspace as
    /// `NAME = { package = "lor-vex", path = ... }`.
    WorkspaceRenamed(String),
    /// No `[dependencies]` section; `CARGO` lines write whatever is wanted.
    None,
}

/// One expected diagnostic line, as written.
#[derive(Clone, Debug, PartialEq)]
pub struct Expectation {
    /// The source line the annotation is on (1-based), for messages.
    pub source_line: usize,
    pub only: Option<Toolchain>,
    pub kind: ExpectationKind,
    pub place: Place,
    pub message: String,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum ExpectationKind {
    Error,
    Warning,
    Panic,
    /// A note of one of lor-vex's diagnostics.
    DiagnosticNote,
    /// A child that rustc attaches (`| NOTE`, `| HELP`).
    Child(Level),
}

/// Everything the annotations of one fixture say.
#[derive(Clone, Debug, PartialEq)]
pub struct Annotations {
    pub manifest: ManifestKind,
    /// `CARGO` lines, in order.
    pub cargo_lines: Vec<String>,
    pub edition: String,
    pub expectations: Vec<Expectation>,
    /// `STDOUT` lines, in order; None when there are none.
    pub stdout: Option<Vec<String>>,
    /// `STDERR` lines, in order; None when there are none (the binary must
    /// then print nothing on stderr).
    pub stderr: Option<Vec<String>>,
    /// `FEATURES` of the lor-vex dependency (of lor-vex-macros for
    /// `macros-only`), sorted, without repeats.
    pub features: Vec<String>,
}

/// A malformed annotation: the 1-based line it is on and what is wrong.
#[derive(Clone, Debug, PartialEq)]
pub struct AnnotationError {
    pub line: usize,
    pub message: String,
}

impl fmt::Display for AnnotationError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "line {}: {}", self.line, self.message)
    }
}

/// What marks an annotation.
pub const MARK: &str = "//~";

const DEFAULT_EDITION: &str = "2021";

impl Annotations {
    /// Reads every `//~` annotation of a source text.
    pub fn parse(source: &str) -> Result<Annotations, AnnotationError> {
        let mut out = Annotations {
            manifest: ManifestKind::LorVex,
            cargo_lines: Vec::new(),
            edition: DEFAULT_EDITION.to_string(),
            expectations: Vec::new(),
            stdout: None,
            stderr: None,
            features: Vec::new(),
        };
        let mut seen_manifest = false;
        let mut seen_edition = false;
        let mut features_line = None;
        for (index, text) in source.lines().enumerate() {
            let line = index + 1;
            let Some(at) = text.find(MARK) else { continue };
            let err = |message: String| AnnotationError { line, message };
            let mut rest = &text[at + MARK.len()..];
            let mut only = None;
            if let Some(tagged) = rest.strip_prefix('[') {
                let (tag, after) = tagged.split_once(']').ok_or_else(|| err("unclosed `[` after `//~`".into()))?;
                only = Some(match tag {
                    "stable" => Toolchain::Stable,
                    "nightly" => Toolchain::Nightly,
                    _ => return Err(err(format!("unknown toolchain `{tag}`, expected `stable` or `nightly`"))),
                });
                rest = after;
            }
            let rest = rest.trim();
            let child = rest.starts_with('|');
            let rest = rest.strip_prefix('|').unwrap_or(rest).trim_start();
            let (word, args) = match rest.split_once(char::is_whitespace) {
                Some((word, args)) => (word, args.trim()),
                None => (rest, ""),
            };
            let kind = match (child, word) {
                (false, "ERROR") => Some(ExpectationKind::Error),
                (false, "WARNING") => Some(ExpectationKind::Warning),
                (false, "PANIC") => Some(ExpectationKind::Panic),
                (false, "NOTE") => Some(ExpectationKind::DiagnosticNote),
                (true, "NOTE") => Some(ExpectationKind::Child(Level::Note)),
                (true, "HELP") => Some(ExpectationKind::Child(Level::Help)),
                (true, _) => return Err(err(format!("expected `NOTE` or `HELP` after `|`, found `{word}`"))),
                _ => None,
            };
            if let Some(kind) = kind {
                let (place, message) = parse_place_and_message(args).map_err(err)?;
                out.expectations.push(Expectation { source_line: line, only, kind, place, message });
                continue;
            }
            if only.is_some() {
                return Err(err(format!("a toolchain tag only applies to diagnostics, not to `{word}`")));
            }
            match word {
                "MANIFEST" => {
                    if seen_manifest {
                        return Err(err("a second `MANIFEST` line".into()));
                    }
                    seen_manifest = true;
                    out.manifest = parse_manifest(args).map_err(err)?;
                }
                "CARGO" => out.cargo_lines.push(args.to_string()),
                "EDITION" => {
                    if seen_edition {
                        return Err(err("a second `EDITION` line".into()));
                    }
                    if !matches!(args, "2015" | "2018" | "2021" | "2024") {
                        return Err(err(format!("unknown edition `{args}`")));
                    }
                    seen_edition = true;
                    out.edition = args.to_string();
                }
                "STDOUT" | "STDERR" => {
                    // One space separates the word from the line; the rest is
                    // kept as written, inner spacing included.
                    let after = &rest[word.len()..];
                    let value = after.strip_prefix(' ').unwrap_or(after).trim_end();
                    let lines = if word == "STDOUT" { &mut out.stdout } else { &mut out.stderr };
                    lines.get_or_insert_with(Vec::new).push(value.to_string());
                }
                "FEATURES" => {
                    if args.is_empty() {
                        return Err(err("`FEATURES` needs at least one feature".into()));
                    }
                    features_line = Some(line);
                    for feature in args.split_whitespace() {
                        if !is_dependency_key(feature) {
                            return Err(err(format!("`{feature}` is not a feature name")));
                        }
                        out.features.push(feature.to_string());
                    }
                    out.features.sort();
                    out.features.dedup();
                }
                "" => return Err(err("empty annotation".into())),
                _ => {
                    return Err(err(format!(
                        "unknown annotation `{word}`, expected one of ERROR, WARNING, PANIC, NOTE, `| NOTE`, \
                         `| HELP`, MANIFEST, CARGO, EDITION, FEATURES, STDOUT, STDERR"
                    )))
                }
            }
        }
        if let (Some(line), ManifestKind::None) = (features_line, &out.manifest) {
            return Err(AnnotationError {
                line,
                message: "`FEATURES` needs a dependency on lor-vex: `MANIFEST none` writes none".into(),
            });
        }
        Ok(out)
    }

    /// The diagnostics expected from a build with `toolchain`, top-level ones
    /// in comparison order (see `Diagnostic::sort_key`).
    pub fn expected(&self, toolchain: Toolchain) -> Result<Vec<Diagnostic>, AnnotationError> {
        let mut top: Vec<Diagnostic> = Vec::new();
        // The diagnostic that notes and children attach to.
        let mut current: Option<usize> = None;
        for e in &self.expectations {
            if e.only.is_some_and(|t| t != toolchain) {
                continue;
            }
            let err = |message: &str| AnnotationError { line: e.source_line, message: message.to_string() };
            let new = |level, message: String| Diagnostic {
                level,
                place: e.place.clone(),
                message,
                children: Vec::new(),
                rendered: None,
            };
            match e.kind {
                ExpectationKind::Error | ExpectationKind::Warning | ExpectationKind::Panic => {
                    let level = match e.kind {
                        ExpectationKind::Error => Level::Error,
                        ExpectationKind::Warning => Level::Warning,
                        _ => Level::Panic,
                    };
                    top.push(new(level, e.message.clone()));
                    current = Some(top.len() - 1);
                }
                ExpectationKind::DiagnosticNote => {
                    let owner = current
                        .filter(|&i| top[i].level == Level::Error)
                        .ok_or_else(|| err("a `NOTE` must follow the `ERROR` it belongs to"))?;
                    match toolchain {
                        Toolchain::Nightly => top[owner].children.push(new(Level::Note, e.message.clone())),
                        Toolchain::Stable => top.push(new(Level::Error, format!("note: {}", e.message))),
                    }
                }
                ExpectationKind::Child(level) => {
                    let owner = current.filter(|&i| top[i].level != Level::Panic).ok_or_else(|| {
                        err("a `| NOTE` or `| HELP` must follow the `ERROR` or `WARNING` it belongs to")
                    })?;
                    top[owner].children.push(new(level, e.message.clone()));
                }
            }
        }
        top.sort_by(|a, b| a.sort_key().cmp(&b.sort_key()));
        Ok(top)
    }
}

fn parse_manifest(args: &str) -> Result<ManifestKind, String> {
    let words: Vec<&str> = args.split_whitespace().collect();
    let named = |make: fn(String) -> ManifestKind| match words.as_slice() {
        [_, name] if is_dependency_key(name) => Ok(make(name.to_string())),
        [_, name] => Err(format!("`{name}` is not a dependency name")),
        _ => Err(format!("`MANIFEST {}` takes one dependency name", words[0])),
    };
    let alone = |kind: ManifestKind| match words.len() {
        1 => Ok(kind),
        _ => Err(format!("`MANIFEST {}` takes no name", words[0])),
    };
    match words.first().copied() {
        Some("lor-vex") => alone(ManifestKind::LorVex),
        Some("renamed") => named(ManifestKind::Renamed),
        Some("macros-only") => alone(ManifestKind::MacrosOnly),
        Some("workspace") => alone(ManifestKind::Workspace),
        Some("workspace-renamed") => named(ManifestKind::WorkspaceRenamed),
        Some("none") => alone(ManifestKind::None),
        Some(other) => Err(format!(
            "unknown manifest kind `{other}`, expected lor-vex, renamed NAME, macros-only, workspace, \
             workspace-renamed NAME or none"
        )),
        None => Err("`MANIFEST` needs a kind".into()),
    }
}

fn is_dependency_key(name: &str) -> bool {
    name.chars().next().is_some_and(|c| c.is_ascii_alphabetic())
        && name.chars().all(|c| c.is_ascii_alphanumeric() || c == '-' || c == '_')
}

/// `POSITION MESSAGE`: the position is the first word.
fn parse_place_and_message(args: &str) -> Result<(Place, String), String> {
    let (position, message) = args.split_once(char::is_whitespace).unwrap_or((args, ""));
    let message = message.trim();
    if message.is_empty() {
        return Err("expected a position and a message, e.g. `3:17 expected identifier`".into());
    }
    Ok((parse_place(position)?, message.replace(NEWLINE, "\n")))
}

fn parse_place(position: &str) -> Result<Place, String> {
    if position == "-" {
        return Ok(Place::Nowhere);
    }
    let bad = || format!("`{position}` is not a position: expected `line:column`, `path:line:column` or `-`");
    let mut parts = position.rsplitn(3, ':');
    let column = parts.next().and_then(number).ok_or_else(bad)?;
    let line = parts.next().and_then(number).ok_or_else(bad)?;
    Ok(match parts.next() {
        None => Place::Here { line, column },
        Some("") => return Err(bad()),
        Some(file) => Place::File { file: file.to_string(), line, column },
    })
}

fn number(text: &str) -> Option<u32> {
    text.parse().ok().filter(|&n| n > 0)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn reads_every_annotation_kind() {
        let source = "\
//~ MANIFEST renamed my-parser
//~ CARGO [dev-dependencies]
//~ EDITION 2018
#[derive(NamedRule)] //~ PANIC 4:10 lor-vex should be present in `Cargo.toml`: {..}
fn f() {}
//~ ERROR 5:1 cannot have duplicate rules
//~ NOTE 2:3 first definition of rule here
//~[nightly] | HELP - message: x
//~[stable] WARNING runtime/src/lib.rs:7:9 unused
//~[stable] | NOTE - the trait:\\n    candidate #1
//~ STDOUT   two  spaces
//~ STDOUT
//~ FEATURES trace nightly
//~ STDERR lor-vex-trace   enter R 1:1
//~ FEATURES trace
";
        let a = Annotations::parse(source).unwrap();
        assert_eq!(a.manifest, ManifestKind::Renamed("my-parser".into()));
        assert_eq!(a.cargo_lines, ["[dev-dependencies]"]);
        assert_eq!(a.edition, "2018");
        assert_eq!(a.stdout, Some(vec!["  two  spaces".to_string(), String::new()]));
        assert_eq!(a.stderr, Some(vec!["lor-vex-trace   enter R 1:1".to_string()]));
        assert_eq!(a.features, ["nightly", "trace"]);
        let lines =
            |t| -> Vec<String> { a.expected(t).unwrap().iter().flat_map(Diagnostic::annotation_lines).collect() };
        assert_eq!(
            lines(Toolchain::Stable),
            [
                "ERROR 2:3 note: first definition of rule here",
                "PANIC 4:10 lor-vex should be present in `Cargo.toml`: {..}",
                "ERROR 5:1 cannot have duplicate rules",
                "WARNING runtime/src/lib.rs:7:9 unused",
                "| NOTE - the trait:\\n    candidate #1",
            ]
        );
        assert_eq!(
            lines(Toolchain::Nightly),
            [
                "PANIC 4:10 lor-vex should be present in `Cargo.toml`: {..}",
                "ERROR 5:1 cannot have duplicate rules",
                "| NOTE 2:3 first definition of rule here",
                "| HELP - message: x",
            ]
        );
    }

    #[test]
    fn malformed_annotations_name_their_line() {
        struct Case {
            source: &'static str,
            line: usize,
            message: &'static str,
        }
        let cases = [
            Case { source: "//~ EROR 1:1 x", line: 1, message: "unknown annotation `EROR`, expected one of ERROR, WARNING, PANIC, NOTE, `| NOTE`, `| HELP`, MANIFEST, CARGO, EDITION, FEATURES, STDOUT, STDERR" },
            Case { source: "\n//~ ERROR 3 x", line: 2, message: "`3` is not a position: expected `line:column`, `path:line:column` or `-`" },
            Case { source: "//~ ERROR 0:1 x", line: 1, message: "`0:1` is not a position: expected `line:column`, `path:line:column` or `-`" },
            Case { source: "//~ ERROR :1:1 x", line: 1, message: "`:1:1` is not a position: expected `line:column`, `path:line:column` or `-`" },
            Case { source: "//~ ERROR 1:1", line: 1, message: "expected a position and a message, e.g. `3:17 expected identifier`" },
            Case { source: "//~[beta] ERROR 1:1 x", line: 1, message: "unknown toolchain `beta`, expected `stable` or `nightly`" },
            Case { source: "//~[stable ERROR 1:1 x", line: 1, message: "unclosed `[` after `//~`" },
            Case { source: "//~[stable] STDOUT x", line: 1, message: "a toolchain tag only applies to diagnostics, not to `STDOUT`" },
            Case { source: "//~ | ERROR 1:1 x", line: 1, message: "expected `NOTE` or `HELP` after `|`, found `ERROR`" },
            Case { source: "//~ MANIFEST renamed", line: 1, message: "`MANIFEST renamed` takes one dependency name" },
            Case { source: "//~ MANIFEST renamed a.b", line: 1, message: "`a.b` is not a dependency name" },
            Case { source: "//~ MANIFEST workspace x", line: 1, message: "`MANIFEST workspace` takes no name" },
            Case { source: "//~ MANIFEST git", line: 1, message: "unknown manifest kind `git`, expected lor-vex, renamed NAME, macros-only, workspace, workspace-renamed NAME or none" },
            Case { source: "//~ MANIFEST none\n//~ MANIFEST none", line: 2, message: "a second `MANIFEST` line" },
            Case { source: "//~ EDITION 2020", line: 1, message: "unknown edition `2020`" },
            Case { source: "x //~", line: 1, message: "empty annotation" },
            Case { source: "//~ FEATURES", line: 1, message: "`FEATURES` needs at least one feature" },
            Case { source: "//~ FEATURES trace a\"b", line: 1, message: "`a\"b` is not a feature name" },
            Case { source: "//~ FEATURES trace\n//~ MANIFEST none", line: 1, message: "`FEATURES` needs a dependency on lor-vex: `MANIFEST none` writes none" },
        ];
        for case in cases {
            assert_eq!(
                Annotations::parse(case.source),
                Err(AnnotationError { line: case.line, message: case.message.into() }),
                "source: {:?}",
                case.source
            );
        }
    }

    #[test]
    fn notes_and_children_need_an_owner() {
        struct Case {
            source: &'static str,
            toolchain: Toolchain,
            line: usize,
            message: &'static str,
        }
        let cases = [
            Case {
                source: "//~ NOTE 1:1 x",
                toolchain: Toolchain::Stable,
                line: 1,
                message: "a `NOTE` must follow the `ERROR` it belongs to",
            },
            Case {
                source: "//~ WARNING 1:1 w\n//~ NOTE 1:1 x",
                toolchain: Toolchain::Nightly,
                line: 2,
                message: "a `NOTE` must follow the `ERROR` it belongs to",
            },
            Case {
                source: "//~ | HELP - x",
                toolchain: Toolchain::Stable,
                line: 1,
                message: "a `| NOTE` or `| HELP` must follow the `ERROR` or `WARNING` it belongs to",
            },
            Case {
                source: "//~ PANIC 1:1 p\n//~ | NOTE - x",
                toolchain: Toolchain::Stable,
                line: 2,
                message: "a `| NOTE` or `| HELP` must follow the `ERROR` or `WARNING` it belongs to",
            },
            // The owner is looked for among the annotations of the same toolchain.
            Case {
                source: "//~[nightly] ERROR 1:1 e\n//~ NOTE 1:1 x",
                toolchain: Toolchain::Stable,
                line: 2,
                message: "a `NOTE` must follow the `ERROR` it belongs to",
            },
        ];
        for case in cases {
            let a = Annotations::parse(case.source).unwrap();
            assert_eq!(
                a.expected(case.toolchain),
                Err(AnnotationError { line: case.line, message: case.message.into() }),
                "source: {:?} on {}",
                case.source,
                case.toolchain.name()
            );
        }
    }
}
