//! A parse that fails runs twice: a first pass with bare errors and no tracking,
//! then a recording pass whose error it returns. These check that the error is
//! the one a single recording pass gives, link for link, for grammars that fail
//! in every way (a primitive, a literal, a rejected mapping, input left over,
//! lookahead, a hand-written rule), and what running twice means for mappings and
//! for rules that look at the errors they get.

#![allow(dead_code)]

#[path = "../examples/common/json_grammar.rs"]
mod json_grammar;
#[path = "../examples/common/json_recognizer.rs"]
mod json_recognizer;
#[path = "../examples/common/json_runs_grammar.rs"]
mod json_runs_grammar;
#[path = "../examples/common/json_runs_recognizer.rs"]
mod json_runs_recognizer;

use std::cell::{Cell, RefCell};

use lor_vex::{many1, not, opt, peek, quiet, token, NamedRule, Options, ParseError, Rule};

include!("support/passes.rs");

/// Parses every input with `parse` and `parse_prefix`, in two passes and in one,
/// and checks that they agree: the same output, or errors that tell the same.
fn check_passes<R>(what: &str, rule: &R, inputs: &[&'static str])
where
    R: for<'a> Rule<'a, str>,
{
    let single = Options::new().single_pass();
    for &input in inputs {
        let two = rule.parse(input).err().map(|err| describe(&err));
        let one = rule.parse_with(input, &single).err().map(|err| describe(&err));
        assert_eq!(two, one, "{what}: parse of {input:?}");

        let two = rule.parse_prefix(input).map(|(_, rest, index)| (rest, index)).map_err(|err| describe(&err));
        let one =
            rule.parse_prefix_with(input, &single).map(|(_, rest, index)| (rest, index)).map_err(|err| describe(&err));
        assert_eq!(two, one, "{what}: parse_prefix of {input:?}");
    }
}

/// Inputs that are not JSON, each failing in its own way.
const BROKEN_JSON: &[&str] = &[
    "",
    "   ",
    "[1, 2,, 3]",
    "[1 2]",
    "{\"a\": tru}",
    "{\"a\" 1}",
    "{\"a\": 1,}",
    "[\"\\x\"]",
    "\"\\ud800\"",
    "[\"\\ud83d\\u0041\"]",
    "\"\\u12g4\"",
    "1e",
    "-",
    "01",
    "123 456",
    "[[[[[[1",
    "{\"a\": [1, {\"b\": nul}]}",
    "\"unterminated",
    "\"tab\there\"",
    "[1, 2] x",
];

#[test]
fn json_errors_are_those_of_a_single_recording_pass() {
    check_passes("values grammar", &json_grammar::Grammar::Document, BROKEN_JSON);
    check_passes("recognizer", &json_recognizer::Recognizer::Document, BROKEN_JSON);
    check_passes("runs values grammar", &json_runs_grammar::Grammar::Document, BROKEN_JSON);
    check_passes("runs recognizer", &json_runs_recognizer::Recognizer::Document, BROKEN_JSON);
    // Valid input parses the same way too.
    check_passes("values grammar", &json_grammar::Grammar::Document, &["[1, {\"a\": \"\\u00e9\"}, null]", " 7 "]);
}

#[test]
fn grammar_errors_are_those_of_a_single_recording_pass() {
    let inputs = [
        "a = 300;",
        "a = [1, 256];",
        "a = [1, 2,, 3];",
        "a = onx;",
        "a = off",
        "a = 1; B = 2;",
        "a 1;",
        "a = [1 2];",
        "= 1;",
        "a = 1;;",
    ];
    check_passes("settings", &Settings::File, &inputs);
}

#[test]
fn combinator_errors_are_those_of_a_single_recording_pass() {
    check_passes("opt then x", &(opt(('a', 'b', 'c')), 'x'), &["abz", "ab", "", "x"]);
    check_passes("odd in brackets", &('[', Odd, ']'), &["[24]", "[3", "[x]", "[13]x"]);
    check_passes("odd read again", &(opt(Odd), many1('0'..='9'), '.'), &["12x", "13"]);
    check_passes("lookahead", &(peek('b'), opt('q'), lor_vex::AnyChar, not('b')), &["a", "bb", "b"]);
    check_passes("literals", &("let", ' ', opt("mut "), 'x'), &["let y", "lex", "let mut y", "let  "]);

    // Token input.
    let rule = (token(1), opt(token(2).describe("two")), token(3).describe("three"));
    let single = Options::new().single_pass();
    for input in [&[1, 9][..], &[1][..], &[1, 2, 4][..], &[1, 3, 3][..]] {
        let two = rule.parse(input).err().map(|err| describe(&err));
        let one = rule.parse_with(input, &single).err().map(|err| describe(&err));
        assert_eq!(two, one, "tokens {input:?}");
    }
}

/// Folds an arithmetic operator, refusing division by zero and overflow.
fn arithmetic(a: i64, op: char, b: i64) -> Result<i64, String> {
    let value = match op {
        '+' => a.checked_add(b),
        '-' => a.checked_sub(b),
        '*' => a.checked_mul(b),
        '/' if b == 0 => return Err(format!("division by zero: {a} / 0")),
        '/' => a.checked_div(b),
        _ => u32::try_from(b).ok().and_then(|b| a.checked_pow(b)),
    };
    value.ok_or_else(|| format!("overflow in {a} {op} {b}"))
}

/// A name and where it stands. A tuple written as a rule's output type would be
/// one output per element, so the pair that `spanned` yields is named.
type Located<'a> = (&'a str, std::ops::Range<usize>);

lor_vex::define! {
    /// Statements `let name = expression;` with a keyword in any case, spans,
    /// positions and inline choices: the helpers of the toolkit.
    grammar Toolkit<str> {
        Ws -> () = _ quiet(lor_vex::many0(lor_vex::pred(char::is_whitespace)));
        Op { op: char } -> char = self.op, _ Ws;
        Number -> i64 try_from(|digits: &str| digits.parse::<i64>()) = lor_vex::recognize(many1('0'..='9')), _ Ws;
        Atom -> i64 = Number : _ '(', _ Ws, Expr, _ ')', _ Ws;
        Expr -> i64 = lor_vex::precedence(Atom, (
            lor_vex::left(lor_vex::choice((Op { op: '+' }, Op { op: '-' })), arithmetic),
            lor_vex::left(lor_vex::choice((Op { op: '*' }, Op { op: '/' })), arithmetic),
            lor_vex::prefix(Op { op: '-' }, |_, v: i64| v.checked_neg().ok_or("overflow in negation")),
            lor_vex::right(Op { op: '^' }, arithmetic),
        ));
        Name -> Located<'input>
            = lor_vex::spanned(lor_vex::recognize(many1(lor_vex::pred(|c: char| c.is_ascii_lowercase())))), _ Ws;
        pub Stmt -> (Located<'input>, i64, usize)
            = _ Ws, _ lor_vex::nocase("let"), _ Ws, Name, _ '=', _ Ws, Expr, lor_vex::position(), _ ';', _ Ws;
    }
}

#[test]
fn toolkit_errors_are_those_of_a_single_recording_pass() {
    let inputs = [
        "LET x = 1 + 2 * -3;",
        "let x = 1 / 0;",
        "let x = 2 ^ 99;",
        "let x = 1 + (2 * 3;",
        "let x = 1 2;",
        "lex x = 1;",
        "Let X = 1;",
        "let x = - - 9223372036854775807 - 2;",
        "let x = ;",
        "let x = (1 + 2) ^ -;",
    ];
    check_passes("toolkit", &Toolkit::Stmt, &inputs);
    assert_eq!(Toolkit::Stmt.parse(inputs[0]).unwrap(), (("x", 4..5), -5, 18));
    let messages: Vec<String> =
        inputs[1..4].iter().map(|input| Toolkit::Stmt.parse(input).unwrap_err().to_string()).collect();
    let want = [
        "at 8: division by zero: 1 / 0 (in Expr)",
        "at 8: overflow in 2 ^ 99 (in Expr)",
        "at 18: expected one of '0'..='9', '^', '+', '-', '*', '/', ')', found ';'",
    ];
    assert_eq!(messages, want);
    check_passes("choice", &lor_vex::choice((("a", "b"), ("a", "c"), ("d", "e"))), &["ab", "ac", "ax", "dx", ""]);

    // Token input: a choice of tokens, a case-insensitive run of bytes.
    let single = Options::new().single_pass();
    let tokens = (lor_vex::choice((token(1), token(2).describe("two"))), lor_vex::spanned(lor_vex::position()));
    for input in [&[1][..], &[3][..], &[2, 2][..]] {
        let two = tokens.parse(input).err().map(|err| (describe(&err), err.display_tokens(input).to_string()));
        let one =
            tokens.parse_with(input, &single).err().map(|err| (describe(&err), err.display_tokens(input).to_string()));
        assert_eq!(two, one, "tokens {input:?}");
    }
    let bytes = (lor_vex::nocase("get"), b" ", lor_vex::nocase("/index"));
    for input in [&b"GET /Index"[..], b"get /indxe", b"GEX", b"get"] {
        let two = bytes.parse(input).err().map(|err| describe(&err));
        let one = bytes.parse_with(input, &single).err().map(|err| describe(&err));
        assert_eq!(two, one, "bytes {input:?}");
    }
}

thread_local! {
    /// How often the mapping of `Counted::Item` ran.
    static MAPPED: Cell<usize> = const { Cell::new(0) };
}

fn count(digit: char) -> char {
    MAPPED.set(MAPPED.get() + 1);
    digit
}

lor_vex::define! {
    grammar Counted<str> {
        pub Item -> char from(count) = '0'..='9';
        pub List -> Vec<char> = lor_vex::sep_by1(Item, ','), _ lor_vex::Eof;
    }
}

#[test]
fn mappings_run_again_only_when_the_parse_fails() {
    struct Case {
        input: &'static str,
        options: Options,
        mapped: usize,
    }
    let two = Options::new();
    let one = Options::new().single_pass();
    let cases = [
        // Three items matched, once.
        Case { input: "1,2,3", options: two, mapped: 3 },
        Case { input: "1,2,3", options: one, mapped: 3 },
        // Two items matched before the failure, in each of the two passes.
        Case { input: "1,2,x", options: two, mapped: 4 },
        Case { input: "1,2,x", options: one, mapped: 2 },
    ];
    for case in cases {
        MAPPED.set(0);
        let _ = Counted::List.parse_with(case.input, &case.options);
        assert_eq!(MAPPED.get(), case.mapped, "{:?}, {:?}", case.input, case.options);
    }
}

/// Parses `'a'` and notes what the error of a failure looked like to it.
struct Watches {
    seen: RefCell<Vec<(Option<&'static str>, bool, usize)>>,
}

impl NamedRule for Watches {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for Watches {
    type Output = char;
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        let result = Counted::Item.parse_at(input, index);
        if let Err(err) = &result {
            self.seen.borrow_mut().push((err.name(), err.cause().is_some(), err.index()));
        }
        result
    }
}

#[test]
fn errors_of_the_first_pass_keep_only_their_position() {
    let rule = Watches { seen: RefCell::new(Vec::new()) };
    let err = ('[', &rule).parse("[x").unwrap_err();
    assert_eq!(err.to_string(), "at 1: expected '0'..='9', found 'x' (in Item)");
    // The first pass saw a bare error; the second the whole link.
    assert_eq!(*rule.seen.borrow(), [(None, false, 1), (Some("Item"), true, 1)]);

    rule.seen.borrow_mut().clear();
    let _ = ('[', &rule).parse_with("[x", &Options::new().single_pass());
    assert_eq!(*rule.seen.borrow(), [(Some("Item"), true, 1)]);

    // Called directly, outside any parse, rules get whole errors.
    rule.seen.borrow_mut().clear();
    let (mut input, mut index) = ("x", 0);
    assert!(rule.parse_at(&mut input, &mut index).is_err());
    assert_eq!(*rule.seen.borrow(), [(Some("Item"), true, 0)]);
}

#[test]
fn errors_dropped_unread_are_bare_in_the_second_pass() {
    /// A parse with `Watches` inside that fails.
    type Parse = fn(&Watches, &'static str, &Options) -> bool;
    struct Case {
        what: &'static str,
        input: &'static str,
        parse: Parse,
        /// What `Watches` saw in the first pass and in the second.
        two_passes: [(Option<&'static str>, bool, usize); 2],
    }
    let bare = |at| (None, false, at);
    let whole = |at| (Some("Item"), true, at);
    let cases = [
        // The error that ends a list, and every one made inside its items, is
        // dropped unread; so is that of a negative lookahead's rule.
        Case {
            what: "first item",
            input: "[x",
            parse: |w, s, o| ('[', lor_vex::sep_by(w, ','), ']').parse_with(s, o).is_err(),
            two_passes: [bare(1), bare(1)],
        },
        Case {
            what: "item after a separator",
            input: "[1,x",
            parse: |w, s, o| ('[', lor_vex::sep_by(w, ','), ']').parse_with(s, o).is_err(),
            two_passes: [bare(3), bare(3)],
        },
        Case {
            what: "inside an item",
            input: "[(x)]",
            parse: |w, s, o| ('[', lor_vex::sep_by(('(', w, ')'), ','), ']').parse_with(s, o).is_err(),
            two_passes: [bare(2), bare(2)],
        },
        Case {
            what: "later item of sep_by1",
            input: "[1,x",
            parse: |w, s, o| ('[', lor_vex::sep_by1(w, ','), ']').parse_with(s, o).is_err(),
            two_passes: [bare(3), bare(3)],
        },
        Case {
            what: "not",
            input: "[x",
            parse: |w, s, o| ('[', not(w), 'y').parse_with(s, o).is_err(),
            two_passes: [bare(1), bare(1)],
        },
        // Read: the first item of sep_by1 fails the list.
        Case {
            what: "first item of sep_by1",
            input: "[x",
            parse: |w, s, o| ('[', lor_vex::sep_by1(w, ',')).parse_with(s, o).is_err(),
            two_passes: [bare(1), whole(1)],
        },
        // Optional rules and repetitions keep the links of what they drop.
        Case {
            what: "opt",
            input: "[x",
            parse: |w, s, o| ('[', opt(w), ']').parse_with(s, o).is_err(),
            two_passes: [bare(1), whole(1)],
        },
        Case {
            what: "many0",
            input: "[x",
            parse: |w, s, o| ('[', lor_vex::many0(w), ']').parse_with(s, o).is_err(),
            two_passes: [bare(1), whole(1)],
        },
        // After a list, and after a lookahead, errors are read again.
        Case {
            what: "after a list",
            input: "[x",
            parse: |w, s, o| ('[', lor_vex::sep_by('q', ','), w).parse_with(s, o).is_err(),
            two_passes: [bare(1), whole(1)],
        },
        Case {
            what: "after not",
            input: "[x",
            parse: |w, s, o| ('[', not('q'), w).parse_with(s, o).is_err(),
            two_passes: [bare(1), whole(1)],
        },
        Case {
            what: "after a list in a list",
            input: "[[]x",
            parse: |w, s, o| {
                ('[', lor_vex::sep_by(('[', lor_vex::sep_by('q', ','), ']'), ','), w).parse_with(s, o).is_err()
            },
            two_passes: [bare(3), whole(3)],
        },
    ];
    for case in cases {
        let watches = Watches { seen: RefCell::new(Vec::new()) };
        assert!((case.parse)(&watches, case.input, &Options::new()), "{}", case.what);
        assert_eq!(*watches.seen.borrow(), case.two_passes, "{}: two passes", case.what);

        // A single pass builds every link.
        let watches = Watches { seen: RefCell::new(Vec::new()) };
        assert!((case.parse)(&watches, case.input, &Options::new().single_pass()), "{}", case.what);
        assert_eq!(*watches.seen.borrow(), [whole(case.two_passes[0].2)], "{}: one pass", case.what);
    }
}

lor_vex::define! {
    /// Pairs of letters, cached, tried in a list and then once more where the
    /// cached failure is the error of the parse; numbers refused by their
    /// mapping inside a list; lists in lists, with lookahead.
    grammar Lists<str> {
        Pair -> &'input str = lor_vex::recognize(('a', 'b'));
        Byte -> u8 try_from(|digits: &str| digits.parse::<u8>()) = lor_vex::recognize(many1('0'..='9'));
        pub Pairs -> () = _ lor_vex::sep_by(lor_vex::memo(Pair), ';'), _ ';', _ lor_vex::memo(Pair);
        pub Bytes -> Vec<u8> = _ '[', lor_vex::sep_by(Byte, ','), _ ']';
        Word -> () = _ many1('a'..='z'), _ not('!');
        Group -> Vec<()> = _ '(', lor_vex::sep_by1(Word, ' '), _ ')';
        pub Nested -> Vec<Vec<()>> = lor_vex::sep_by(Group, ','), _ lor_vex::Eof;
    }
}

#[test]
fn errors_dropped_in_the_second_pass_leave_its_error_as_it_was() {
    check_passes("cached", &Lists::Pairs, &["ab;ax", "ab;ab;ax", "ax", ";ab", "ab;ab"]);
    check_passes("bytes", &Lists::Bytes, &["[1,2,300]", "[300]", "[1,2,x]", "[1,2", "[1,256,3]"]);
    check_passes("nested", &Lists::Nested, &["(ab cd),(ef)", "(ab cd!),(ef)", "(ab,(", "(ab)x", "()", "(a b),(c d!)"]);
}

mod panics {
    use lor_vex::{NamedRule, ParseError, Rule};
    include!("support/panics.rs");
}
use panics::{Panics, Shield};

#[test]
fn a_panic_caught_inside_a_list_leaves_the_error_whole() {
    // The panic cuts the list's item short; the failure after it is read.
    check_passes("list", &(Shield(lor_vex::sep_by(Panics, ',')), 'a', 'b'), &["ax", "a"]);
    check_passes("lookahead", &(Shield(not(Panics)), many1('a'), ';'), &["aax"]);
    check_passes(
        "nested",
        &(lor_vex::sep_by(('(', Shield(lor_vex::sep_by(Panics, ',')), 'a', ')'), ','), ';'),
        &["(a),(x)"],
    );
}
