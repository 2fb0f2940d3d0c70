//! The build script of lor-vex-macros as a user meets it: a compiler that cannot
//! build the C++ core ends the build with one message that names the compilers
//! that can (not with the core's errors), and other compiler flags rebuild the
//! core. Each test builds the macros in a target directory of its own,
//! `<target>/build-script/<test>`, without the archive cache. Its readers of
//! dependency files and of the units' levels, and its grouping of units for the
//! jobs it has, are tested on their own.

use std::path::PathBuf;
use std::process::Output;

use lor_vex_tests::cargo::Cargo;

#[path = "../../proc/build/depfile.rs"]
mod depfile;
// Level::flag and Level::weight are the build script's alone.
#[allow(dead_code)]
#[path = "../../proc/build/units.rs"]
mod units;
use lor_vex_tests::{Paths, Toolchain};

const NEEDS: &str = "lor-vex-macros needs a C++20 compiler: g++ 11 or later, clang 13 or later";

/// `cargo build -p lor-vex-macros` into `<target>/build-script/<dir>` with the
/// compiler variables `vars` set (and no others).
fn build_macros(dir: &str, vars: &[(&str, &str)]) -> Output {
    let paths = Paths::from_env().expect("repository paths");
    let target: PathBuf = paths.generated.parent().expect("the target directory").join("build-script").join(dir);
    let mut command = Cargo::new(Toolchain::Stable).command();
    command
        .current_dir(&paths.root)
        .args(["build", "--offline", "-q", "-p", "lor-vex-macros", "--target-dir"])
        .arg(&target);
    for var in ["CXX", "CXXFLAGS", "CXXSTDLIB", "LORVEX_CXX_CACHE"] {
        command.env_remove(var);
    }
    command.envs(vars.iter().copied());
    command.output().expect("cargo starts")
}

fn stderr(output: &Output) -> String {
    String::from_utf8_lossy(&output.stderr).into_owned()
}

#[test]
fn a_compiler_that_cannot_build_the_core_gets_one_message() {
    struct Case {
        what: &'static str,
        vars: &'static [(&'static str, &'static str)],
        says: &'static str,
    }
    let cases = [
        Case {
            what: "flags that ask for C++17",
            vars: &[("CXXFLAGS", "-std=c++17")],
            says: "the flags ask for an older standard",
        },
        Case {
            what: "no such compiler",
            vars: &[("CXX", "lor-vex-no-such-compiler")],
            says: "Running `lor-vex-no-such-compiler` failed",
        },
    ];
    for case in &cases {
        let output = build_macros("refused", case.vars);
        let text = stderr(&output);
        assert!(!output.status.success(), "{}: the build succeeded", case.what);
        assert!(
            text.contains(NEEDS) && text.contains(case.says),
            "{}: expected {NEEDS:?} and {:?} in\n{text}",
            case.what,
            case.says
        );
        assert!(
            !text.contains("compiling the C++ core failed"),
            "{}: the core's own errors were shown:\n{text}",
            case.what
        );
    }
}

#[test]
fn other_flags_rebuild_the_core() {
    // -O0: the core compiles fastest; then a flag that no object of the first
    // build was compiled with, and which fails every unit.
    let first = build_macros("reflagged", &[("CXXFLAGS", "-O0")]);
    assert!(first.status.success(), "the first build failed:\n{}", stderr(&first));
    let second = build_macros("reflagged", &[("CXXFLAGS", "-O0 -std=c++17")]);
    let text = stderr(&second);
    assert!(!second.status.success(), "objects of the first flags were kept:\n{text}");
    assert!(text.contains(NEEDS), "expected {NEEDS:?} in\n{text}");
}

#[test]
fn dependency_files_are_read_as_the_compiler_writes_them() {
    let cases: [(&str, &[&str]); 7] = [
        ("obj.o: a.cpp b.h\n", &["a.cpp", "b.h"]),
        ("obj.o: a.cpp \\\n  b.h \\\n c.h\n", &["a.cpp", "b.h", "c.h"]),
        ("obj.o: a.cpp \\\r\n  b.h\r\n", &["a.cpp", "b.h"]),
        (
            "/my\\ dir/obj.o: /my\\ dir/a.cpp /my\\ dir/x\\#1.h /my\\ dir/$$.h\n",
            &["/my dir/a.cpp", "/my dir/x#1.h", "/my dir/$.h"],
        ),
        ("C:\\out\\obj.o: C:\\src\\a.cpp C:\\src\\b.h\n", &["C:\\src\\a.cpp", "C:\\src\\b.h"]),
        ("obj.o:\n", &[]),
        ("", &[]),
    ];
    for (text, paths) in cases {
        assert_eq!(depfile::dependencies(text), paths, "{text:?}");
    }
}

#[test]
fn a_unit_names_its_level_in_one_line() {
    use units::Level;
    let cases: [(&str, Option<Level>); 6] = [
        ("// Optimization: -O1\n#include \"a.cpp\"\n", Some(Level::O1)),
        ("// What it holds.\n  // Optimization:   -Og  \r\n#include \"a.cpp\"\n", Some(Level::Og)),
        ("// Optimization: -O2\n", None),
        ("// Optimization:\n", None),
        ("// optimization: -O1\n", None),
        ("#include \"a.cpp\"\n", None),
    ];
    for (text, level) in cases {
        assert_eq!(units::Level::of_unit(text), level, "{text:?}");
    }
}

#[test]
fn units_are_grouped_by_level_for_the_jobs_there_are() {
    use units::Level::{Og, O1};
    use units::{Group, Unit};
    struct Case {
        what: &'static str,
        units: &'static [(&'static str, units::Level, u64)],
        jobs: usize,
        // Each group: its level and its members, costliest group first.
        groups: &'static [(units::Level, &'static [&'static str])],
    }
    const TWO_LEVELS: &[(&str, units::Level, u64)] =
        &[("a", O1, 50), ("b", O1, 30), ("c", O1, 20), ("x", Og, 40), ("y", Og, 35), ("z", Og, 30)];
    let cases = [
        Case {
            what: "two jobs: one group per level",
            units: TWO_LEVELS,
            jobs: 2,
            groups: &[(Og, &["x", "y", "z"]), (O1, &["a", "b", "c"])],
        },
        Case {
            what: "one job: still one group per level",
            units: TWO_LEVELS,
            jobs: 1,
            groups: &[(Og, &["x", "y", "z"]), (O1, &["a", "b", "c"])],
        },
        Case {
            what: "three jobs: the third to the costlier level",
            units: TWO_LEVELS,
            jobs: 3,
            groups: &[(O1, &["a", "b", "c"]), (Og, &["y", "z"]), (Og, &["x"])],
        },
        Case {
            what: "jobs enough: every unit alone",
            units: TWO_LEVELS,
            jobs: 6,
            groups: &[(O1, &["a"]), (Og, &["x"]), (Og, &["y"]), (O1, &["b"]), (Og, &["z"]), (O1, &["c"])],
        },
        Case {
            what: "one level: groups of about equal cost",
            units: &[("a", O1, 50), ("b", O1, 40), ("c", O1, 30), ("d", O1, 30)],
            jobs: 2,
            groups: &[(O1, &["a", "d"]), (O1, &["b", "c"])],
        },
        Case {
            what: "a level of one unit gets no second group",
            units: &[("a", O1, 100), ("x", Og, 10), ("y", Og, 10), ("z", Og, 10)],
            jobs: 3,
            groups: &[(O1, &["a"]), (Og, &["x", "z"]), (Og, &["y"])],
        },
    ];
    for case in &cases {
        let units: Vec<Unit> =
            case.units.iter().map(|&(name, level, cost)| Unit { path: PathBuf::from(name), level, cost }).collect();
        let got: Vec<(units::Level, Vec<String>)> = units::groups(&units, case.jobs)
            .into_iter()
            .map(|Group { level, members, .. }| (level, members.iter().map(|m| m.display().to_string()).collect()))
            .collect();
        let expected: Vec<(units::Level, Vec<String>)> =
            case.groups.iter().map(|(level, names)| (*level, names.iter().map(|n| n.to_string()).collect())).collect();
        assert_eq!(got, expected, "{}", case.what);
    }
}
