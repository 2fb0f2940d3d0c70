//! Diagnostics in the one form that both sides of a comparison use: what a
//! fixture's annotations expect and what the compiler reported.

use std::fmt;
use std::path::Path;

use crate::json::Json;

/// The kind of a diagnostic or of one of its children.
#[derive(Clone, Copy, Debug, PartialEq, Eq, PartialOrd, Ord)]
pub enum Level {
    Error,
    Warning,
    /// A macro that panicked: rustc's "proc-macro derive panicked" (or its
    /// function-like and attribute forms) whose only child is the help
    /// "message: ...". The diagnostic's message is the panic message.
    Panic,
    Note,
    Help,
}

impl Level {
    /// The word an annotation uses.
    pub fn word(self) -> &'static str {
        match self {
            Level::Error => "ERROR",
            Level::Warning => "WARNING",
            Level::Panic => "PANIC",
            Level::Note => "NOTE",
            Level::Help => "HELP",
        }
    }
}

/// Where a diagnostic points: the primary span's start, 1-based line and
/// column as rustc prints them.
#[derive(Clone, Debug, PartialEq, Eq, PartialOrd, Ord)]
pub enum Place {
    /// In the fixture's own source file.
    Here { line: u32, column: u32 },
    /// In another file: relative to the repository root when inside it,
    /// otherwise as the compiler names it.
    File { file: String, line: u32, column: u32 },
    /// No span at all.
    Nowhere,
}

impl fmt::Display for Place {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Place::Here { line, column } => write!(f, "{line}:{column}"),
            Place::File { file, line, column } => write!(f, "{file}:{line}:{column}"),
            Place::Nowhere => write!(f, "-"),
        }
    }
}

/// One diagnostic (top level: error, warning or panic) or one child of it
/// (note or help).
#[derive(Clone, Debug, PartialEq)]
pub struct Diagnostic {
    pub level: Level,
    pub place: Place,
    pub message: String,
    pub children: Vec<Diagnostic>,
    /// rustc's own rendering, kept for failure reports (reported diagnostics only).
    pub rendered: Option<String>,
}

/// The messages rustc gives a panicking macro, by macro kind.
const PANIC_MESSAGES: [&str; 3] = ["proc-macro derive panicked", "proc macro panicked", "custom attribute panicked"];

/// Prefix of the panic message in the help child of a panic.
const PANIC_HELP: &str = "message: ";

/// How reported paths are shown, so that annotations never hold a path of
/// this machine.
pub struct PathContext<'a> {
    /// The directory the compiler's relative file names start from (the
    /// fixture workspace).
    pub workspace: &'a Path,
    /// The fixture's source file, as the compiler was given it.
    pub source: &'a Path,
    /// The repository root: other files inside it are shown relative to it.
    pub root: &'a Path,
    /// Text replacements applied to messages, e.g. the fixture directory to
    /// `$DIR`, longest first.
    pub replacements: &'a [(String, String)],
}

impl Diagnostic {
    /// Reads the `message` object of a cargo `compiler-message` line.
    pub fn from_rustc(message: &Json, paths: &PathContext<'_>) -> Option<Diagnostic> {
        let level = match message.get("level")?.as_str()? {
            "error" | "error: internal compiler error" => Level::Error,
            "warning" => Level::Warning,
            "note" | "failure-note" => Level::Note,
            "help" => Level::Help,
            _ => return None,
        };
        let text = message.get("message")?.as_str()?;
        let children = message.get("children").map(Json::items).unwrap_or(&[]);
        let mut diagnostic = Diagnostic {
            level,
            place: primary_place(message, paths),
            message: normalise(text, paths.replacements),
            children: children.iter().filter_map(|child| Diagnostic::from_rustc(child, paths)).collect(),
            rendered: message.get("rendered").and_then(Json::as_str).map(str::to_string),
        };
        diagnostic.fold_panic();
        Some(diagnostic)
    }

    /// Rewrites rustc's report of a macro panic as a `Panic`.
    fn fold_panic(&mut self) {
        if self.level != Level::Error || !PANIC_MESSAGES.contains(&self.message.as_str()) {
            return;
        }
        let [help] = self.children.as_slice() else { return };
        let Some(text) = help.message.strip_prefix(PANIC_HELP) else { return };
        if help.level != Level::Help || help.place != Place::Nowhere || !help.children.is_empty() {
            return;
        }
        self.message = text.to_string();
        self.level = Level::Panic;
        self.children.clear();
    }

    /// rustc's closing summaries ("aborting due to ...", "N warnings
    /// emitted"), which belong to no fixture line.
    pub fn is_summary(&self) -> bool {
        self.place == Place::Nowhere
            && self.children.is_empty()
            && (self.message.starts_with("aborting due to")
                || self.message.ends_with("warning emitted")
                || self.message.ends_with("warnings emitted")
                || self.message.starts_with("For more information about"))
    }

    /// The order in which diagnostics are compared and listed: by place, then
    /// kind and message, so that both sides line up whatever order rustc
    /// emitted them in.
    pub fn sort_key(&self) -> (u8, &Place, Level, &str) {
        let rank = match self.place {
            Place::Here { .. } => 0,
            Place::File { .. } => 1,
            Place::Nowhere => 2,
        };
        (rank, &self.place, self.level, &self.message)
    }

    /// The annotation lines that state this diagnostic: the diagnostic itself,
    /// then each child after "| ".
    pub fn annotation_lines(&self) -> Vec<String> {
        let message = self.message.replace('\n', NEWLINE);
        let mut lines = vec![format!("{} {} {message}", self.level.word(), self.place)];
        for child in &self.children {
            for line in child.annotation_lines() {
                lines.push(format!("| {line}"));
            }
        }
        lines
    }

    /// Whether `self`, an expectation, matches `actual`: same kind and place,
    /// the message matching (see `message_matches`), the same number of
    /// children, each matching in order.
    pub fn matches(&self, actual: &Diagnostic) -> bool {
        self.level == actual.level
            && self.place == actual.place
            && message_matches(&self.message, &actual.message)
            && self.children.len() == actual.children.len()
            && self.children.iter().zip(&actual.children).all(|(e, a)| e.matches(a))
    }
}

/// How an annotation writes a line break of a message (rustc's messages may
/// span lines; annotations do not).
pub const NEWLINE: &str = "\\n";

/// The wildcard an expected message may hold: it matches any text, the empty
/// text included.
pub const WILDCARD: &str = "{..}";

/// Whether an expected message matches an actual one: equal text, where each
/// `{..}` in the expectation stands for any run of characters.
pub fn message_matches(expected: &str, actual: &str) -> bool {
    let mut pieces = expected.split(WILDCARD);
    let first = pieces.next().unwrap_or("");
    let Some(mut rest) = actual.strip_prefix(first) else { return false };
    let pieces: Vec<&str> = pieces.collect();
    let Some((last, middle)) = pieces.split_last() else { return rest.is_empty() };
    for piece in middle {
        match rest.find(piece) {
            Some(at) => rest = &rest[at + piece.len()..],
            None => return false,
        }
    }
    rest.len() >= last.len() && rest.ends_with(last)
}

fn normalise(text: &str, replacements: &[(String, String)]) -> String {
    let mut out = text.to_string();
    for (from, to) in replacements {
        if !from.is_empty() {
            out = out.replace(from.as_str(), to);
        }
    }
    out
}

fn primary_place(message: &Json, paths: &PathContext<'_>) -> Place {
    let spans = message.get("spans").map(Json::items).unwrap_or(&[]);
    let primary = spans.iter().find(|s| s.get("is_primary").and_then(Json::as_bool) == Some(true));
    let Some(span) = primary.or(spans.first()) else { return Place::Nowhere };
    let (Some(file), Some(line), Some(column)) = (
        span.get("file_name").and_then(Json::as_str),
        span.get("line_start").and_then(Json::as_u64),
        span.get("column_start").and_then(Json::as_u64),
    ) else {
        return Place::Nowhere;
    };
    let (line, column) = (line as u32, column as u32);
    let path = paths.workspace.join(file);
    if same_file(&path, paths.source) {
        return Place::Here { line, column };
    }
    let shown = match path.strip_prefix(paths.root) {
        Ok(relative) if path.is_absolute() => relative.to_string_lossy().into_owned(),
        _ => toolchain_relative(file).unwrap_or_else(|| file.to_string()),
    };
    Place::File { file: shown, line, column }
}

/// A file of the toolchain's own sources, `/rustc/<commit>/library/...`, as
/// `$RUSTC/library/...`: the commit differs from one toolchain to the next.
fn toolchain_relative(file: &str) -> Option<String> {
    let (commit, rest) = file.strip_prefix("/rustc/")?.split_once('/')?;
    (!commit.is_empty()).then(|| format!("$RUSTC/{rest}"))
}

fn same_file(a: &Path, b: &Path) -> bool {
    a == b || matches!((a.canonicalize(), b.canonicalize()), (Ok(x), Ok(y)) if x == y)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn wildcard_matching() {
        struct Case {
            expected: &'static str,
            actual: &'static str,
            want: bool,
        }
        let cases = [
            Case { expected: "expected `;`", actual: "expected `;`", want: true },
            Case { expected: "expected `;`", actual: "expected `;` here", want: false },
            Case { expected: "missing: {..}", actual: "missing: no entry in $DIR/Cargo.toml", want: true },
            Case { expected: "missing: {..}", actual: "missing: ", want: true },
            Case { expected: "missing: {..}", actual: "missing", want: false },
            Case { expected: "{..} in {..}.toml", actual: "no key in Cargo.toml", want: true },
            Case { expected: "{..} in {..}.toml", actual: "no key in Cargo.json", want: false },
            // The last piece may not reuse text a middle piece consumed.
            Case { expected: "a{..}b{..}b", actual: "ab", want: false },
            Case { expected: "a{..}b{..}b", actual: "abb", want: true },
            Case { expected: "ab{..}ba", actual: "aba", want: false },
            Case { expected: "{..}", actual: "", want: true },
        ];
        for case in cases {
            assert_eq!(
                message_matches(case.expected, case.actual),
                case.want,
                "expected {:?} against actual {:?}",
                case.expected,
                case.actual
            );
        }
    }

    fn context_paths() -> (std::path::PathBuf, std::path::PathBuf, std::path::PathBuf) {
        let root = std::path::PathBuf::from("/repo");
        let workspace = root.join("target/e2e-fixtures/stable");
        let source = workspace.join("cf_x/src/lib.rs");
        (root, workspace, source)
    }

    #[test]
    fn reads_a_proc_macro_panic_as_panic() {
        let (root, workspace, source) = context_paths();
        let replacements = [(workspace.join("cf_x").display().to_string(), "$DIR".to_string())];
        let paths = PathContext { workspace: &workspace, source: &source, root: &root, replacements: &replacements };
        let json = Json::parse(
            r#"{"level":"error","message":"proc-macro derive panicked","rendered":"error: ...",
                "spans":[{"file_name":"cf_x/src/lib.rs","line_start":3,"column_start":10,"is_primary":true}],
                "children":[{"level":"help","message":"message: lor-vex should be present in `Cargo.toml`: no entry in /repo/target/e2e-fixtures/stable/cf_x/Cargo.toml","spans":[],"children":[]}]}"#,
        )
        .unwrap();
        let d = Diagnostic::from_rustc(&json, &paths).unwrap();
        assert_eq!(
            d.annotation_lines(),
            ["PANIC 3:10 lor-vex should be present in `Cargo.toml`: no entry in $DIR/Cargo.toml"]
        );
    }

    #[test]
    fn keeps_children_and_other_files() {
        let (root, workspace, source) = context_paths();
        let paths = PathContext { workspace: &workspace, source: &source, root: &root, replacements: &[] };
        let json = Json::parse(
            r#"{"level":"error","message":"mismatched types","spans":[
                  {"file_name":"cf_x/src/lib.rs","line_start":9,"column_start":1,"is_primary":false},
                  {"file_name":"cf_x/src/lib.rs","line_start":7,"column_start":5,"is_primary":true}],
                "children":[
                  {"level":"note","message":"required by a bound","spans":[{"file_name":"/repo/runtime/src/rule.rs","line_start":12,"column_start":3,"is_primary":true}],"children":[]},
                  {"level":"help","message":"message: x","spans":[],"children":[]},
                  {"level":"note","message":"two\nlines","spans":[],"children":[]},
                  {"level":"note","message":"in std","spans":[{"file_name":"/rustc/abc/library/core/src/option.rs","line_start":1,"column_start":2,"is_primary":true}],"children":[]}]}"#,
        )
        .unwrap();
        let d = Diagnostic::from_rustc(&json, &paths).unwrap();
        assert_eq!(
            d.annotation_lines(),
            [
                "ERROR 7:5 mismatched types",
                "| NOTE runtime/src/rule.rs:12:3 required by a bound",
                "| HELP - message: x",
                "| NOTE - two\\nlines",
                "| NOTE $RUSTC/library/core/src/option.rs:1:2 in std",
            ]
        );
    }

    #[test]
    fn a_panic_with_more_children_stays_an_error() {
        let (root, workspace, source) = context_paths();
        let paths = PathContext { workspace: &workspace, source: &source, root: &root, replacements: &[] };
        let json = Json::parse(
            r#"{"level":"error","message":"proc macro panicked","spans":[],
                "children":[{"level":"help","message":"message: a","spans":[],"children":[]},
                            {"level":"note","message":"b","spans":[],"children":[]}]}"#,
        )
        .unwrap();
        let d = Diagnostic::from_rustc(&json, &paths).unwrap();
        assert_eq!(d.level, Level::Error);
        assert_eq!(d.children.len(), 2);
    }
}
