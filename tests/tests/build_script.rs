//! The build script of lor-vex-macros as a user meets it: a compiler that cannot
//! build the C++ core ends the build with one message that names the compilers
//! that can (not with the core's errors), and other compiler flags rebuild the
//! core. Each test builds the macros in a target directory of its own,
//! `<target>/build-script/<test>`, without the archive cache.

use std::path::PathBuf;
use std::process::Output;

use lor_vex_tests::cargo::Cargo;

#[path = "../../proc/build/depfile.rs"]
mod depfile;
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
