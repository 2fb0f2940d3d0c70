//! The example programs, run on their sample files and on broken input: what
//! they print, and the reports their users see.

// Each example brings in the shared `main` of a file program as a module of
// its own, so it is here once per example; their `main`s are not run.
#![allow(dead_code, clippy::duplicate_mod)]

#[path = "../examples/calc.rs"]
mod calc;
#[path = "../examples/csv.rs"]
mod csv;
#[path = "../examples/ini.rs"]
mod ini;
#[path = "../examples/lang.rs"]
mod lang;

/// One run of an example: its input, and what it prints or the report of its
/// error.
struct Case {
    input: &'static str,
    want: Result<&'static str, &'static str>,
}

fn check(what: &str, run: impl Fn(&str, &str) -> Result<String, String>, cases: &[Case]) {
    for case in cases {
        let got = run(case.input, "in");
        assert_eq!(got.as_deref().map_err(String::as_str), case.want, "{what} on {:?}", case.input);
    }
}

#[test]
fn calc_evaluates_with_precedence_and_reports_where_it_failed() {
    let cases = [
        Case { input: "2 * (3 + 4) - -5 / 5", want: Ok("15") },
        Case { input: "  1 - 2 - 3 ", want: Ok("-4") },
        Case { input: "2 ^ 3 ^ 2", want: Ok("512") },
        Case { input: "-2 ^ 2", want: Ok("-4") },
        Case { input: "2 * -3 ^ 2", want: Ok("-18") },
        Case { input: "((7))", want: Ok("7") },
        Case { input: "1 / 0", want: Err("in:1:1: division by zero: 1 / 0 (in Expr)\n1 / 0\n^^^^^") },
        Case { input: "1 + 2 ^ 70", want: Err("in:1:5: overflow in 2 ^ 70 (in Expr)\n1 + 2 ^ 70\n    ^^^^^^") },
        Case {
            input: "1 + 9223372036854775807",
            want: Err("in:1:1: overflow in 1 + 9223372036854775807 (in Expr)\n1 + 9223372036854775807\n^^^^^^^^^^^^^^^^^^^^^^^"),
        },
        Case { input: "2 ^ -1", want: Err("in:1:1: negative exponent: 2 ^ -1 (in Expr)\n2 ^ -1\n^^^^^^") },
        Case { input: "1 +", want: Err("in:1:4: expected one of '-', '0'..='9', '(', found end of input\n1 +\n   ^") },
        Case {
            input: "(1 + 2",
            want: Err(concat!(
                "in:1:7: expected one of '0'..='9', '*', '/', '^', '+', '-', ')', found end of input (in Expr > Atom)\n",
                "(1 + 2\n      ^"
            )),
        },
        Case {
            input: "1 2",
            want: Err("in:1:3: expected one of '+', '-', '*', '/', '^', end of input, found '2' (in Line)\n1 2\n  ^"),
        },
    ];
    check("calc", |text, origin| calc::evaluate(text, origin).map(|value| value.to_string()), &cases);
}

#[test]
fn ini_reads_sections_into_a_map() {
    let sample = "\
name = demo
version = 1.2
database.pool_size = 4
database.url = postgres://db.local/app?sslmode=require
server.host = localhost
server.port = 8080
server.root = /srv/www
server.timeout = 30 s
";
    let cases = [
        Case { input: include_str!("../examples/data/sample.ini"), want: Ok(sample) },
        Case { input: "", want: Ok("") },
        // No line break at the end, CRLF lines, a comment as the last line.
        Case { input: "[a]\r\nk = v\r\n  ; done", want: Ok("a.k = v\n") },
        Case { input: "[ a ]\nk=\n", want: Ok("a.k = \n") },
        Case { input: "k = 1\n[s]\nk = 2\n", want: Ok("k = 1\ns.k = 2\n") },
        Case { input: "[s]\nkey value\n", want: Err("in:2:5: expected '=', found 'v'\nkey value\n    ^") },
        Case { input: "[s\nk = v\n", want: Err("in:1:3: expected one of a name, ']', found '\\n'\n[s\n  ^") },
        Case { input: "[s]\nport = 1\nport = 2\n", want: Err("in:1:1: `port` is given twice in [s]\n[s]\n^^^") },
        Case {
            input: "x = 1\nx = 2",
            want: Err("in:1:1: `x` is given twice before the first section (in Global > Item)\nx = 1\n^^^^^"),
        },
    ];
    check("ini", ini::run, &cases);
}

#[test]
fn csv_reads_quoted_fields() {
    let sample = r#"["name", "quote", "year"]
["Ada Lovelace", "The engine \"weaves\" patterns, as the loom weaves flowers.", "1843"]
["Grace Hopper", "It is easier to ask forgiveness\nthan to get permission.", "1986"]
["Alan Kay", "", ""]
["", "plain text", "2024"]
"#;
    let cases = [
        Case { input: include_str!("../examples/data/sample.csv"), want: Ok(sample) },
        Case { input: "a,b", want: Ok("[\"a\", \"b\"]\n") },
        Case { input: "a\n\"\"\"\"\n", want: Ok("[\"a\"]\n[\"\\\"\"]\n") },
        Case { input: "a,b\n1\n", want: Err("in:2:1: 1 field in a record, where the header has 2 fields\n1\n^") },
        Case { input: "a,b\n1,\"2\n", want: Err("in:3:1: expected '\"', found end of input\n\n^") },
        Case {
            input: "a,b\n1,\"2\"x\n",
            want: Err("in:2:6: expected one of ',', \"\\r\\n\", '\\n', end of input, found 'x'\n1,\"2\"x\n     ^"),
        },
    ];
    check("csv", csv::run, &cases);
}

#[test]
fn lang_runs_a_program_of_tokens_and_shows_the_tokens_in_its_errors() {
    let cases = [
        Case { input: include_str!("../examples/data/sample.lang"), want: Ok("40 30\n800 -5\n") },
        Case { input: "let x = -(1 - 4) * 2; print x, x / 4, -x;", want: Ok("6 1 -6\n") },
        Case { input: "# nothing\n", want: Ok("") },
        Case {
            input: "let x = 1 +;",
            want: Err("in:1:12: expected one of `-`, a number, a name, `(`, found Semi\nlet x = 1 +;\n           ^"),
        },
        Case {
            input: "print 3 4;",
            want: Err("in:1:9: expected one of `+`, `-`, `*`, `/`, `,`, `;`, found Num(4)\nprint 3 4;\n        ^"),
        },
        Case {
            input: "let x = 1\n",
            want: Err("in:1:10: expected one of `+`, `-`, `*`, `/`, `;`, found end of input\nlet x = 1\n         ^"),
        },
        Case { input: "let = 2;", want: Err("in:1:5: expected a name, found Assign\nlet = 2;\n    ^") },
        Case { input: "let $x = 1;", want: Err("in:1:5: unexpected character '$'\nlet $x = 1;\n    ^") },
        Case { input: "print\ty;", want: Err("in:1:7: `y` is not defined\nprint\ty;\n     \t^") },
        Case {
            input: "let x = 1 / (2 - 2);",
            want: Err("in:1:11: division by zero: 1 / 0\nlet x = 1 / (2 - 2);\n          ^"),
        },
    ];
    check("lang", lang::run, &cases);
}
