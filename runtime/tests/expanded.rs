//! The expansion of two grammars, as `define` writes it, compiled and run without
//! the macro, so that the runtime is checked against the code it must accept:
//! every runtime item named through `::lor_vex`, the language's prelude too (its
//! hidden re-exports in types, patterns, expressions and macro calls), labelled
//! blocks per alternative, `__before` restores, boxed causes of every kind, and
//! the closing exhausted-input error.
//!
//! The grammars are in `expanded/grammar.rs`; `expanded/expansion.rs` is what
//! `lor-vex-expand` prints for them (`make expanded` writes it again), and
//! [`the_file_is_the_expansion_of_its_grammars`] fails when the two drift apart.

// The expansion's own shape trips these lints (`let x: _`, a module with outer
// and inner attributes), which clippy does not apply to a macro's output; it is
// kept as the macro writes it.
#![allow(clippy::let_with_type_underscore, clippy::mixed_attributes_style)]

use std::path::{Path, PathBuf};
use std::process::Command;

include!("expanded/expansion.rs");

#[derive(Debug, PartialEq)]
pub enum Tok {
    Plus,
    Minus,
}

fn even(c: char) -> Result<u32, &'static str> {
    let digit = c.to_digit(10).unwrap_or(1);
    if digit.is_multiple_of(2) {
        Ok(digit)
    } else {
        Err("odd digit")
    }
}

fn small(c: char) -> Result<u32, String> {
    let digit = c.to_digit(10).unwrap_or(9);
    if digit < 5 {
        Ok(digit)
    } else {
        Err(format!("{digit} is not below 5"))
    }
}

use lor_vex::Rule;

#[test]
fn alternatives_backtrack_and_yield_optional_outputs() {
    struct Case {
        input: &'static str,
        want: (i64, Option<i64>),
        rest: &'static str,
    }
    let cases = [
        Case { input: "1+2", want: (1, Some(2)), rest: "" },
        Case { input: "12+345;", want: (12, Some(345)), rest: ";" },
        // The first alternative fails after "7+": the second starts again at 0.
        Case { input: "7+", want: (7, None), rest: "+" },
        Case { input: "7+x", want: (7, None), rest: "+x" },
        Case { input: "7", want: (7, None), rest: "" },
    ];
    for case in cases {
        let (output, rest, index) = calc::Sum.parse_prefix(case.input).unwrap();
        assert_eq!(output, case.want, "for {:?}", case.input);
        assert_eq!(rest, case.rest, "for {:?}", case.input);
        assert_eq!(index, case.input.len() - case.rest.len(), "for {:?}", case.input);
    }
}

#[test]
fn errors_name_the_failing_element_and_keep_the_cause() {
    struct Case {
        input: &'static str,
        chain: &'static str,
        message: &'static str,
    }
    let cases = [
        // The last alternative's element Num fails: named Num, at Sum's start.
        Case {
            input: "x",
            chain: "Num at 0: expected '0'..='9', found 'x'",
            message: "at 0: expected '0'..='9', found 'x' (in Num)",
        },
        Case {
            input: "",
            chain: "Num at 0: expected '0'..='9', found end of input",
            message: "at 0: expected '0'..='9', found end of input (in Num)",
        },
        // Num's try_from error is named after its element's rule value, which has no
        // name; that link adds nothing to Num's own, so it is not shown. The
        // rejection ends where the digits stopped, as far as the failed attempt at
        // one more digit, which came before it: so it leads.
        Case {
            input: "99999999999999999999",
            chain: "Num at 0: number too large to fit in target type",
            message: "at 0: number too large to fit in target type (in Num)",
        },
    ];
    for case in cases {
        let err = calc::Sum.parse_prefix(case.input).unwrap_err();
        assert_eq!(format!("{err:#}"), case.chain, "for {:?}", case.input);
        assert_eq!(err.to_string(), case.message, "for {:?}", case.input);
        assert_eq!(err.index(), 0, "for {:?}", case.input);
    }
}

#[test]
fn try_from_errors_of_every_kind_are_boxed() {
    assert_eq!(calc::Even.parse("4").unwrap(), 4);
    let err = calc::Even.parse("3").unwrap_err();
    assert_eq!(err.name(), Some("Digit"));
    assert_eq!(format!("{err:#}"), "Digit at 0: odd digit");
    assert_eq!(err.to_string(), "at 0: odd digit (in Digit)");
    let rejection = err.rejection().unwrap();
    assert_eq!((rejection.index, rejection.end, rejection.message.as_str()), (0, 1, "odd digit"));

    assert_eq!(calc::Small.parse("2").unwrap(), 2);
    let err = calc::Small.parse("8").unwrap_err();
    assert_eq!(format!("{err:#}"), "Digit at 0: 8 is not below 5");
    assert_eq!(err.to_string(), "at 0: 8 is not below 5 (in Digit)");

    // Leftover input after a complete rule.
    let err = calc::Small.parse("23").unwrap_err();
    assert_eq!(format!("{err:#}"), "Small at 1: expected end of input, found '3'");
    assert_eq!(err.to_string(), "at 1: expected end of input, found '3' (in Small)");
}

#[test]
fn the_position_is_where_the_rule_started() {
    // Sum starts at 3 within the whole input; its error is at 3, the innermost at 3.
    let mut input = "x";
    let mut index = 3;
    let err = calc::Sum.parse_at(&mut input, &mut index).unwrap_err();
    assert_eq!(err.index(), 3);
    assert_eq!(err.innermost().index(), 3);
    assert_eq!(err.chain().count(), 3, "Sum's error, Num's error, the range's error");
}

#[test]
fn token_input_works_the_same_way() {
    let tokens = [Tok::Plus, Tok::Plus];
    assert_eq!(tokens::Signs.parse(&tokens[..]).unwrap(), [&Tok::Plus, &Tok::Plus]);

    let err = tokens::Signs.parse(&[Tok::Plus, Tok::Minus][..]).unwrap_err();
    assert_eq!(format!("{err:#}"), "Signs at 0: at 1: expected end of input, found a token");
    assert_eq!(err.innermost().index(), 1);
    // One more sign could have come where the end of input was expected.
    assert_eq!(err.to_string(), "at 1: expected one of a matching token, end of input, found a token (in Signs)");

    let err = tokens::Signs.parse(&[Tok::Minus][..]).unwrap_err();
    assert_eq!(format!("{err:#}"), "Signs at 0: expected a matching token, found a token");
    assert_eq!(err.to_string(), "at 0: expected a matching token, found a token (in Signs)");
}

/// Where `lor-vex-expand` is: `LOR_VEX_EXPAND`, or the CMake build in `build/`
/// at the workspace's root.
fn expand_tool() -> Option<PathBuf> {
    let tool = match std::env::var_os("LOR_VEX_EXPAND") {
        Some(tool) => PathBuf::from(tool),
        None => Path::new(env!("CARGO_MANIFEST_DIR")).join("../build/tools/expand/lor-vex-expand"),
    };
    tool.is_file().then_some(tool)
}

#[test]
fn the_file_is_the_expansion_of_its_grammars() {
    let Some(tool) = expand_tool() else {
        eprintln!(
            "lor-vex-expand is not built (make cpp, or set LOR_VEX_EXPAND): \
             tests/expanded/expansion.rs not compared with the expansion of its grammars"
        );
        return;
    };
    let folder = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/expanded");
    let output = Command::new(&tool)
        .arg("grammar.rs")
        .current_dir(&folder)
        .env("CARGO_MANIFEST_DIR", env!("CARGO_MANIFEST_DIR"))
        .output()
        .unwrap_or_else(|err| panic!("running {}: {err}", tool.display()));
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(output.status.success(), "{} grammar.rs failed:\n{stderr}", tool.display());
    let expansion = String::from_utf8(output.stdout).expect("the expansion is UTF-8");
    let file = include_str!("expanded/expansion.rs");
    if expansion != file {
        let line = expansion.lines().zip(file.lines()).position(|(a, b)| a != b);
        let line = line.unwrap_or_else(|| expansion.lines().count().min(file.lines().count()));
        panic!(
            "tests/expanded/expansion.rs is not the expansion of tests/expanded/grammar.rs; they \
             differ at line {}:\n  file:      {}\n  expansion: {}\nwrite it again with `make expanded` \
             (and see that the tests here still hold)",
            line + 1,
            file.lines().nth(line).unwrap_or("(the end)"),
            expansion.lines().nth(line).unwrap_or("(the end)"),
        );
    }
}
