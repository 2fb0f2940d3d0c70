//! Builds every fixture under `tests/fixtures/` with the real compiler and
//! checks it against its `//~` annotations (see `tests/README.md`).

use std::sync::OnceLock;

use lor_vex_tests::cargo::Cargo;
use lor_vex_tests::fixture::Mode;
use lor_vex_tests::{run_suite, SuiteRun, Toolchain};

/// One build of every fixture with the default toolchain, shared by the tests
/// of both modes.
fn stable() -> &'static SuiteRun {
    static RUN: OnceLock<SuiteRun> = OnceLock::new();
    RUN.get_or_init(|| run_suite(Toolchain::Stable, &[Mode::CompileFail, Mode::RunPass]))
}

#[test]
fn compile_fail() {
    stable().assert_mode(Mode::CompileFail);
}

#[test]
fn run_pass() {
    stable().assert_mode(Mode::RunPass);
}

/// With a nightly toolchain at hand, the compile-fail fixtures again with
/// lor-vex's `nightly` feature, where diagnostics carry their notes.
#[test]
fn compile_fail_nightly() {
    let cargo = Cargo::new(Toolchain::Nightly);
    let Some(version) = cargo.version() else {
        eprintln!("skipped: `cargo +nightly` is not available");
        return;
    };
    eprintln!("nightly: {version}");
    run_suite(Toolchain::Nightly, &[Mode::CompileFail]).assert_mode(Mode::CompileFail);
}
