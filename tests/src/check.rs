//! Compares what a fixture expects with what the build and its binary did,
//! and writes the failure report.

use std::fmt::Write as _;
use std::io::Read;
use std::path::Path;
use std::process::{Command, Stdio};
use std::time::{Duration, Instant};

use crate::annotations::{Annotations, Toolchain};
use crate::cargo::{BuildReport, PackageReport};
use crate::diagnostic::{Diagnostic, Level};
use crate::fixture::{Fixture, Mode};

/// A fixture binary still running after this long is stuck, not slow; it is
/// killed so that the run ends.
const HANG_GUARD: Duration = Duration::from_secs(60);

/// How many lines of cargo's stderr a report shows when a fixture was not
/// built and no diagnostic says why.
const STDERR_TAIL: usize = 40;

/// A line-by-line diff of expected and reported diagnostics, each written as
/// its annotation lines: "  " both, "- " expected only, "+ " reported only.
/// None when every expectation matches its diagnostic, in order.
pub fn diff_diagnostics(expected: &[Diagnostic], actual: &[Diagnostic]) -> Option<String> {
    if expected.len() == actual.len() && expected.iter().zip(actual).all(|(e, a)| e.matches(a)) {
        return None;
    }
    // Longest common subsequence under `matches`, then a walk that emits it.
    let (n, m) = (expected.len(), actual.len());
    let mut table = vec![vec![0usize; m + 1]; n + 1];
    for i in (0..n).rev() {
        for j in (0..m).rev() {
            table[i][j] = if expected[i].matches(&actual[j]) {
                table[i + 1][j + 1] + 1
            } else {
                table[i + 1][j].max(table[i][j + 1])
            };
        }
    }
    let mut out = String::new();
    let mut emit = |mark: &str, d: &Diagnostic| {
        for line in d.annotation_lines() {
            let _ = writeln!(out, "{mark}{line}");
        }
    };
    let (mut i, mut j) = (0, 0);
    while i < n || j < m {
        if i < n && j < m && expected[i].matches(&actual[j]) {
            // The reported form: it shows what a wildcard matched.
            emit("  ", &actual[j]);
            i += 1;
            j += 1;
        } else if i < n && (j == m || table[i + 1][j] >= table[i][j + 1]) {
            emit("- ", &expected[i]);
            i += 1;
        } else {
            emit("+ ", &actual[j]);
            j += 1;
        }
    }
    Some(out)
}

/// Checks one fixture against its part of the build; Err holds the report.
pub fn check_fixture(
    fixture: &Fixture,
    toolchain: Toolchain,
    build: &BuildReport,
    package_dir: &Path,
) -> Result<(), String> {
    let header = format!("{} ({}):", fixture.label(), toolchain.name());
    let annotations = fixture.annotations.as_ref().map_err(|e| format!("{header} bad annotation at {e}"))?;
    let expected = annotations.expected(toolchain).map_err(|e| format!("{header} bad annotation at {e}"))?;
    let empty = PackageReport::default();
    let report = build.packages.get(&fixture.package()).unwrap_or(&empty);
    let mut actual = report.diagnostics.clone();
    actual.sort_by(|a, b| a.sort_key().cmp(&b.sort_key()));

    let mut failure = String::new();
    // Reported still, below: a new fixture's author sees what to annotate.
    let misfit = validate_for_mode(fixture.mode, annotations, &expected);
    if let Err(e) = &misfit {
        let _ = writeln!(failure, "{e}");
    }
    if let Some(diff) = diff_diagnostics(&expected, &actual) {
        let _ = writeln!(failure, "diagnostics differ (- expected, + reported):\n{}", indent(&diff));
        let unexpected: Vec<&Diagnostic> = actual.iter().filter(|a| !expected.iter().any(|e| e.matches(a))).collect();
        if !unexpected.is_empty() {
            let _ = writeln!(failure, "as rustc renders the reported diagnostics that were not expected:");
            for d in unexpected {
                let _ = writeln!(failure, "{}", indent(d.rendered.as_deref().unwrap_or("(no rendering)").trim_end()));
            }
        }
    }
    let has_errors = actual.iter().any(|d| matches!(d.level, Level::Error | Level::Panic));
    if fixture.mode == Mode::RunPass && failure.is_empty() && misfit.is_ok() {
        match &report.executable {
            Some(exe) => {
                if let Err(e) = run_and_compare(exe, package_dir, annotations) {
                    failure.push_str(&e);
                }
            }
            None => failure.push_str("the binary was not built\n"),
        }
    }
    if failure.is_empty() {
        return Ok(());
    }
    if !report.built && !has_errors {
        let _ = writeln!(
            failure,
            "the crate was not built and rustc reported no error for it; the end of cargo's output:\n{}",
            indent(&tail(&build.stderr, STDERR_TAIL))
        );
    }
    let _ = write!(failure, "generated package: {}", package_dir.display());
    Err(format!("{header}\n{}", indent(&failure)))
}

/// Annotations that cannot be right for the fixture's mode.
fn validate_for_mode(mode: Mode, annotations: &Annotations, expected: &[Diagnostic]) -> Result<(), String> {
    let errors = expected.iter().filter(|d| matches!(d.level, Level::Error | Level::Panic)).count();
    match mode {
        Mode::CompileFail if annotations.stdout.is_some() || annotations.stderr.is_some() => {
            Err("a compile_fail fixture has no binary to print `STDOUT` or `STDERR` lines".into())
        }
        Mode::CompileFail if errors == 0 => {
            Err("a compile_fail fixture needs at least one `ERROR` or `PANIC` for this toolchain".into())
        }
        Mode::RunPass if errors > 0 => {
            Err("a run_pass fixture must compile: errors belong in a compile_fail fixture".into())
        }
        _ => Ok(()),
    }
}

/// Runs a fixture's binary from its package directory and compares what it
/// printed with the `STDOUT` and `STDERR` lines (none: nothing printed).
fn run_and_compare(exe: &Path, package_dir: &Path, annotations: &Annotations) -> Result<(), String> {
    let output = run(exe, package_dir)?;
    let mut failure = String::new();
    if !output.success {
        let _ = writeln!(failure, "the binary failed ({})", output.status);
    }
    // A panic's message is in the difference of stderr.
    compare_lines(&mut failure, "stdout", &annotations.stdout, &output.stdout);
    compare_lines(&mut failure, "stderr", &annotations.stderr, &output.stderr);
    if failure.is_empty() {
        Ok(())
    } else {
        Err(failure)
    }
}

/// Appends to `failure` how `printed` differs from the `expected` lines of
/// `stream`.
fn compare_lines(failure: &mut String, stream: &str, expected: &Option<Vec<String>>, printed: &str) {
    let expected: String = match expected {
        Some(lines) => lines.iter().map(|l| format!("{l}\n")).collect(),
        None => String::new(),
    };
    if printed == expected {
        return;
    }
    let want: Vec<&str> = expected.lines().collect();
    let got: Vec<&str> = printed.lines().collect();
    let _ = writeln!(failure, "{stream} differs (- expected, + printed):\n{}", indent(&diff_lines(&want, &got)));
    if !printed.is_empty() && !printed.ends_with('\n') {
        let _ = writeln!(failure, "(the {stream} does not end with a newline)");
    }
}

struct RunOutput {
    success: bool,
    status: String,
    stdout: String,
    stderr: String,
}

fn run(exe: &Path, dir: &Path) -> Result<RunOutput, String> {
    let mut child = Command::new(exe)
        .current_dir(dir)
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .map_err(|e| format!("cannot start {}: {e}\n", exe.display()))?;
    // Drain both pipes on their own threads so that a chatty binary never
    // blocks on a full pipe while we wait for it.
    let drain = |mut pipe: Box<dyn Read + Send>| {
        std::thread::spawn(move || {
            let mut bytes = Vec::new();
            let _ = pipe.read_to_end(&mut bytes);
            String::from_utf8_lossy(&bytes).into_owned()
        })
    };
    let out = drain(Box::new(child.stdout.take().expect("stdout is piped")));
    let err = drain(Box::new(child.stderr.take().expect("stderr is piped")));
    let started = Instant::now();
    let status = loop {
        match child.try_wait() {
            Ok(Some(status)) => break status,
            Ok(None) if started.elapsed() > HANG_GUARD => {
                let _ = child.kill();
                let _ = child.wait();
                return Err(format!("{} did not end within {}s and was killed\n", exe.display(), HANG_GUARD.as_secs()));
            }
            Ok(None) => std::thread::sleep(Duration::from_millis(5)),
            Err(e) => return Err(format!("waiting for {}: {e}\n", exe.display())),
        }
    };
    Ok(RunOutput {
        success: status.success(),
        status: status.to_string(),
        stdout: out.join().unwrap_or_default(),
        stderr: err.join().unwrap_or_default(),
    })
}

/// A plain line diff (longest common subsequence), marks as in
/// `diff_diagnostics`.
pub fn diff_lines(expected: &[&str], actual: &[&str]) -> String {
    let (n, m) = (expected.len(), actual.len());
    let mut table = vec![vec![0usize; m + 1]; n + 1];
    for i in (0..n).rev() {
        for j in (0..m).rev() {
            table[i][j] =
                if expected[i] == actual[j] { table[i + 1][j + 1] + 1 } else { table[i + 1][j].max(table[i][j + 1]) };
        }
    }
    let mut out = String::new();
    let (mut i, mut j) = (0, 0);
    while i < n || j < m {
        if i < n && j < m && expected[i] == actual[j] {
            let _ = writeln!(out, "  {}", expected[i]);
            i += 1;
            j += 1;
        } else if i < n && (j == m || table[i + 1][j] >= table[i][j + 1]) {
            let _ = writeln!(out, "- {}", expected[i]);
            i += 1;
        } else {
            let _ = writeln!(out, "+ {}", actual[j]);
            j += 1;
        }
    }
    out
}

fn indent(text: &str) -> String {
    text.lines().map(|l| format!("    {l}")).collect::<Vec<_>>().join("\n")
}

fn tail(text: &str, lines: usize) -> String {
    let all: Vec<&str> = text.lines().collect();
    all[all.len().saturating_sub(lines)..].join("\n")
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::diagnostic::Place;

    fn d(level: Level, line: u32, message: &str, children: Vec<Diagnostic>) -> Diagnostic {
        Diagnostic { level, place: Place::Here { line, column: 1 }, message: message.into(), children, rendered: None }
    }

    #[test]
    fn diff_marks_missing_and_unexpected_diagnostics() {
        struct Case {
            name: &'static str,
            expected: Vec<Diagnostic>,
            actual: Vec<Diagnostic>,
            want: Option<&'static str>,
        }
        let cases = [
            Case {
                name: "equal with a wildcard",
                expected: vec![d(Level::Panic, 1, "missing: {..}", vec![])],
                actual: vec![d(Level::Panic, 1, "missing: no entry", vec![])],
                want: None,
            },
            Case {
                name: "one missing, one unexpected, one shared",
                expected: vec![d(Level::Error, 1, "a", vec![]), d(Level::Error, 2, "b", vec![])],
                actual: vec![d(Level::Error, 2, "b", vec![]), d(Level::Warning, 3, "c", vec![])],
                want: Some("- ERROR 1:1 a\n  ERROR 2:1 b\n+ WARNING 3:1 c\n"),
            },
            Case {
                name: "a child too many",
                expected: vec![d(Level::Error, 1, "a", vec![])],
                actual: vec![d(Level::Error, 1, "a", vec![d(Level::Note, 2, "n", vec![])])],
                want: Some("- ERROR 1:1 a\n+ ERROR 1:1 a\n+ | NOTE 2:1 n\n"),
            },
            Case {
                name: "nothing reported",
                expected: vec![d(Level::Error, 4, "x", vec![])],
                actual: vec![],
                want: Some("- ERROR 4:1 x\n"),
            },
        ];
        for case in cases {
            assert_eq!(diff_diagnostics(&case.expected, &case.actual).as_deref(), case.want, "case: {}", case.name);
        }
    }

    #[test]
    fn line_diff() {
        assert_eq!(diff_lines(&["a", "b", "c"], &["a", "x", "c", "d"]), "  a\n- b\n+ x\n  c\n+ d\n");
    }
}
