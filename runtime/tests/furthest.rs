//! Error reports of a grammar written with `define!`: the generated rules drop the
//! errors of every alternative but the last and report at the position where they
//! were entered, so these check that the message still leads with the furthest
//! point the parse reached, with everything that could have come there, and with
//! a `try_from` rejection when it got as far.

use lor_vex::errors::{Expected, Found};
use lor_vex::{line_col, Lead, Rule};

#[derive(Debug, Clone, PartialEq)]
pub enum Value {
    Byte(u8),
    Flag(bool),
    List(Vec<Value>),
}

fn byte(digits: &str) -> Result<Value, std::num::ParseIntError> {
    digits.parse().map(Value::Byte)
}

lor_vex::define! {
    /// Settings: `name = value;`, where a value is a byte, `true`, `false`, or a
    /// list of values in brackets.
    pub grammar Settings<str> {
        Ws -> () = _ lor_vex::quiet(lor_vex::many0(lor_vex::pred(char::is_whitespace)));

        Key -> String from(|key: &str| key.to_string())
            = lor_vex::recognize(lor_vex::many1(lor_vex::pred(|c: char| c.is_ascii_lowercase()).describe("a letter")));
        pub Byte -> Value try_from(byte)
            = lor_vex::recognize(lor_vex::many1('0'..='9'));
        True -> Value from(|| Value::Flag(true)) = _ "true";
        False -> Value from(|| Value::Flag(false)) = _ "false";
        Comma -> () = _ Ws, _ ',', _ Ws;
        List -> Value from(Value::List) = _ '[', _ Ws, lor_vex::sep_by(Item, Comma), _ Ws, _ ']';
        pub Item -> Value = Byte : True : False : List;

        pub Setting -> (String, Value) = _ Ws, Key, _ Ws, _ '=', _ Ws, Item, _ Ws, _ ';';
        pub File -> Vec<(String, Value)> = lor_vex::many0(Setting), _ Ws, _ lor_vex::Eof;
    }
}

/// How a failed parse should be reported: where, and the message after the place.
struct Case {
    input: &'static str,
    at: (usize, usize),
    message: &'static str,
}

fn check(what: &str, cases: &[Case], parse: impl Fn(&'static str) -> Result<(), lor_vex::ParseError>) {
    for case in cases {
        let err = match parse(case.input) {
            Ok(()) => panic!("{what}: {:?} parsed", case.input),
            Err(err) => err,
        };
        let at = line_col(case.input, err.lead().index());
        assert_eq!((at.line, at.column), case.at, "{what}: {:?}: {err:#}", case.input);
        assert_eq!(err.message().to_string(), case.message, "{what}: {:?}", case.input);
    }
}

#[test]
fn a_file_fails_at_the_furthest_point_with_all_that_could_come_there() {
    let cases = [
        // The second comma: the list's sep_by gives up there and the last
        // alternative tried is the end of input after the first setting; but an
        // item was expected right after the comma. White space is quiet.
        Case {
            input: "a = 1;\nb = [1, 2,, 3];",
            at: (2, 11),
            message: "expected one of '0'..='9', \"true\", \"false\", '[', found ','",
        },
        Case { input: "a = [1, 2", at: (1, 10), message: "expected one of '0'..='9', ',', ']', found end of input" },
        Case {
            input: "a = tru;",
            at: (1, 5),
            message: "expected one of '0'..='9', \"true\", \"false\", '[', found 't'",
        },
        Case { input: "a = 1 b = 2;", at: (1, 7), message: "expected ';', found 'b'" },
        // The end of input is the chain's last attempt, at the furthest point.
        Case {
            input: "a = 1;\nB = 2;",
            at: (2, 1),
            message: "expected one of a letter, end of input, found 'B' (in File)",
        },
        // A rejected byte that got as far as anything else: the conversion's error,
        // at the byte's start, although the setting's error was dropped.
        Case { input: "a = 1;\nb = [7, 300];", at: (2, 9), message: "number too large to fit in target type" },
    ];
    check("File", &cases, |input| Settings::File.parse(input).map(drop));
}

#[test]
fn the_rules_on_the_way_show_when_the_chain_leads_there() {
    let cases = [
        Case { input: "a = [1, [2", at: (1, 11), message: "expected one of '0'..='9', ',', ']', found end of input" },
        // Item's last alternative is List, which fails at the end: the chain leads
        // to the furthest point, so its rules are named.
        Case {
            input: "a = [true false]",
            at: (1, 11),
            message: "expected one of ',', ']', found 'f' (in Item > List)",
        },
        // Input left over after a whole setting.
        Case { input: "a = 1; b", at: (1, 7), message: "expected end of input, found ' ' (in Setting)" },
    ];
    check("Setting", &cases, |input| Settings::Setting.parse(input).map(drop));
}

#[test]
fn a_try_from_error_leads_when_it_got_as_far() {
    // The digits' end is as far as any expectation (one more digit), and the
    // rejection came after it.
    let cases = [
        Case { input: "256", at: (1, 1), message: "number too large to fit in target type" },
        Case { input: "0999", at: (1, 1), message: "number too large to fit in target type" },
    ];
    check("Byte", &cases, |input| Settings::Byte.parse(input).map(drop));

    // Inside a list, the rejected item was dropped and the list then failed at its
    // start; the rejection still got furthest.
    let cases = [Case { input: "[300 1]", at: (1, 2), message: "number too large to fit in target type" }];
    check("Item", &cases, |input| Settings::Item.parse(input).map(drop));
    let err = Settings::Item.parse("[300 1]").unwrap_err();
    let rejection = err.rejection().unwrap();
    assert_eq!((rejection.index, rejection.end), (1, 4));
    assert!(matches!(err.lead(), Lead::Rejected(_)), "{err:#}");
}

#[test]
fn the_report_keeps_the_chain_and_valid_input_still_parses() {
    let settings = Settings::File.parse("a = 1;\nlist = [true, [false], 255];\n").unwrap();
    assert_eq!(settings[0], ("a".to_string(), Value::Byte(1)));
    let list = Value::List(vec![Value::Flag(true), Value::List(vec![Value::Flag(false)]), Value::Byte(255)]);
    assert_eq!(settings[1], ("list".to_string(), list));

    let text = "a = 1;\nb = [1, 2,, 3];";
    let err = Settings::File.parse(text).unwrap_err();
    let furthest = err.furthest().unwrap();
    assert_eq!(furthest.index, 17);
    let expected =
        [Expected::CharRange('0', '9'), Expected::Literal("true"), Expected::Literal("false"), Expected::Char('[')];
    assert_eq!(furthest.expected, expected);
    assert_eq!(furthest.found, Found::Char(','));
    assert!(matches!(err.lead(), Lead::Expected(_)), "{err:#}");
    assert_eq!(err.display_in(text).to_string(), format!("at 2:11: {}", err.message()));
    // The alternate form is the chain of the last alternative: the end of input
    // that was expected after the first setting.
    assert_eq!(format!("{:#}", err.display_in(text)), "File at 1:1: at 2:1: expected end of input, found 'b'");
}
