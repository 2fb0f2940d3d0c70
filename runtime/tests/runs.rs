//! The fast paths of repetitions: a repetition of a character class takes its
//! run in one loop of its own (in the first pass of a parse, and in the others
//! where it has its minimum), and `recognize` matches without building
//! outputs. Each must do exactly what the plain path does, where a rule is
//! called once per match: the same outputs and cursor, the same failures at
//! the same positions in the first pass, the same errors in the second. Every case here runs twice, once with the primitive as it is
//! and once behind a wrapper that only has `parse_at`, which takes the plain
//! path, and the two must agree.

#[path = "../examples/common/json_grammar.rs"]
mod json_grammar;
#[path = "../examples/common/json_recognizer.rs"]
mod json_recognizer;
#[path = "../examples/common/json_runs_grammar.rs"]
mod json_runs_grammar;
#[path = "../examples/common/json_runs_recognizer.rs"]
mod json_runs_recognizer;

use std::cell::RefCell;
use std::fmt::Debug;

use lor_vex::{
    many0, many1, named, opt, peek, pred, quiet, recognize, repeat, sep_by, sep_by1, AnyChar, NamedRule, Options,
    ParseError, Rule,
};

/// `R` with nothing but `parse_at`: repetitions of it take the plain path.
struct Plain<R>(R);

impl<R: NamedRule> NamedRule for Plain<R> {
    fn name(&self) -> Option<&'static str> {
        self.0.name()
    }
}

impl<'input, R: Rule<'input, str>> Rule<'input, str> for Plain<R> {
    type Output = R::Output;

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        self.0.parse_at(input, index)
    }
}

thread_local! {
    /// What the probes saw, in order.
    static SEEN: RefCell<Vec<String>> = const { RefCell::new(Vec::new()) };
}

/// Runs `R` where it stands and notes what it did (its output and where the
/// cursor went, or where its error is), then matches the rest of the input:
/// so a parse succeeds in its first pass, and the note is of that pass.
struct Probe<R>(R);

impl<R> NamedRule for Probe<R> {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, R: Rule<'input, str>> Rule<'input, str> for Probe<R>
where
    R::Output: Debug,
{
    type Output = ();

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let seen = match self.0.parse_at(input, index) {
            Ok(output) => format!("{output:?} up to {index}"),
            Err(err) => format!("error at {}", err.index()),
        };
        SEEN.with_borrow_mut(|notes| notes.push(seen));
        *index += input.len();
        *input = "";
        Ok(())
    }
}

/// Everything a rule does on `input`: what `parse_prefix` gives (the output,
/// rest and position, or the error with its chain), what the first pass saw
/// at the start of the input (through a probe), and what a single recording
/// pass saw there.
fn behaviour<R>(rule: &R, input: &'static str) -> Vec<String>
where
    R: for<'a> Rule<'a, str>,
    for<'a> <R as Rule<'a, str>>::Output: Debug,
{
    let prefix = match rule.parse_prefix(input) {
        Ok((output, rest, index)) => format!("{output:?}, {rest:?} at {index}"),
        Err(err) => format!("{err} / {err:#}"),
    };
    SEEN.with_borrow_mut(Vec::clear);
    assert!(Probe(rule).parse(input).is_ok());
    assert!(Probe(rule).parse_with(input, &Options::new().single_pass()).is_ok());
    let mut all = vec![prefix];
    all.extend(SEEN.with_borrow_mut(std::mem::take));
    all
}

/// The rule `$rule` made of the primitive `$primitive` (named `$r` in it), as
/// it is and behind `Plain`.
macro_rules! both {
    ($r:ident => $rule:expr, $primitive:expr) => {
        (
            {
                let $r = $primitive;
                $rule
            },
            {
                let $r = Plain($primitive);
                $rule
            },
        )
    };
}

/// Checks that the two rules behave alike on every input.
fn check<A, B>(what: &str, (fast, plain): (A, B), inputs: &[&'static str])
where
    A: for<'a> Rule<'a, str>,
    B: for<'a> Rule<'a, str>,
    for<'a> <A as Rule<'a, str>>::Output: Debug,
    for<'a> <B as Rule<'a, str>>::Output: Debug,
{
    for &input in inputs {
        assert_eq!(behaviour(&fast, input), behaviour(&plain, input), "{what} on {input:?}");
    }
}

/// Inputs with runs that stop at another character, at the end, inside the
/// bounds of a count and past them, with characters of one to four bytes,
/// characters of every width one after the other, and runs of ASCII long
/// enough to be taken eight bytes at a time, ending on the eighth byte, inside
/// the eight or at a wider character.
const INPUTS: &[&str] = &[
    "",
    "a",
    "aaab",
    "aaaaaa",
    "b",
    "aé",
    "éé!",
    "日本語x",
    "a\u{1F600}a",
    "0123456789z",
    "a b",
    "aé日b\u{1F600}cé!",
    "aaaaaaaab",
    "aaaaaaaaaaaaaaaa",
    "0123456789012345678z9",
    "aaaaaaaaaaaé本aaaaaaaaaaaa b",
];

#[test]
fn repetitions_of_a_character_class_take_their_run_as_the_plain_path_would() {
    let letter = || pred(|c: char| c.is_alphabetic());
    check("many0(pred)", both!(r => many0(r), letter()), INPUTS);
    check("many1(pred)", both!(r => many1(r), letter().describe("a letter")), INPUTS);
    check("repeat(pred, 2..=3)", both!(r => repeat(r, 2..=3), letter()), INPUTS);
    check("repeat(pred, 4..)", both!(r => repeat(r, 4..), letter()), INPUTS);
    check("repeat(pred, ..=0)", both!(r => repeat(r, ..=0), letter()), INPUTS);
    check("many1(char)", both!(r => many1(r), 'a'), INPUTS);
    check("many0(wide char)", both!(r => many0(r), 'é'), INPUTS);
    check("many1(range)", both!(r => many1(r), 'a'..='z'), INPUTS);
    check("many1(wide range)", both!(r => many1(r), 'é'..='本'), INPUTS);
    check("repeat(AnyChar, 3)", both!(r => repeat(r, 3..=3), AnyChar), INPUTS);
    // Wrappers that pass the run on.
    check("many1(quiet)", both!(r => many1(quiet(r)), 'a'..='z'), INPUTS);
    check("many1(named)", both!(r => many1(named("Letter", r)), 'a'..='z'), INPUTS);
    check("many1(&)", both!(r => many1(std::boxed::Box::new(r)), 'a'..='z'), INPUTS);
    // Runs in the recording pass: the failure that ends one is among what the
    // error expected, and one that reaches its upper end tries no more.
    check("(many0(char), char)", both!(r => (many0(r), 'b'), 'a'), INPUTS);
    check("(repeat(range, 2..=3), char)", both!(r => (repeat(r, 2..=3), 'b'), 'a'..='a'), INPUTS);
    check("(many1(pred), AnyChar)", both!(r => (many1(r), AnyChar, 'b'), letter().describe("a letter")), INPUTS);
    // Quiet repetitions, whose runs are taken in the recording pass too: with
    // outputs, short of their minimum, at their upper end and with none.
    check("quiet(many0(pred))", both!(r => quiet(many0(r)), letter()), INPUTS);
    check("quiet(many1(char))", both!(r => quiet(many1(r)), 'a'), INPUTS);
    check("quiet(repeat(pred, 2..=3))", both!(r => quiet(repeat(r, 2..=3)), letter()), INPUTS);
    check("quiet(repeat(range, ..=0))", both!(r => quiet(repeat(r, ..=0)), 'a'..='z'), INPUTS);
    check("(quiet(many0), char)", both!(r => (quiet(many0(r)), 'b'), 'a'), INPUTS);
}

/// An error of the user's, which makes a rejection.
#[derive(Debug)]
struct Refused;

impl std::fmt::Display for Refused {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.write_str("refused")
    }
}

impl std::error::Error for Refused {}

/// Matches `R`, then rejects what it matched, as a `try_from` mapping that
/// fails does: the rejection ends where the end mark is.
struct Rejecting<R>(R);

impl<R> NamedRule for Rejecting<R> {
    fn name(&self) -> Option<&'static str> {
        Some("Rejecting")
    }
}

impl<'input, R: Rule<'input, str>> Rule<'input, str> for Rejecting<R> {
    type Output = ();

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let start = *index;
        self.0.parse_at(input, index)?;
        Err(ParseError::new(Some(lor_vex::Box::new(Refused)), self.name(), start))
    }
}

#[test]
fn a_quiet_run_leaves_the_end_mark_where_its_matches_would() {
    let (fast, plain) = both!(r => Rejecting((opt('x'), quiet(many0(r)))), 'a');
    for input in ["aaab", "xaa", "", "b"] {
        let seen =
            |err: ParseError| (err.to_string(), err.rejection().map(|rejection| (rejection.index, rejection.end)));
        let (fast, plain) = (fast.parse(input).unwrap_err(), plain.parse(input).unwrap_err());
        assert_eq!(seen(fast), seen(plain), "on {input:?}");
    }
    let err = fast.parse("xaaab").unwrap_err();
    assert_eq!(err.rejection().map(|rejection| (rejection.index, rejection.end)), Some((0, 4)));
}

#[test]
fn an_exhausted_range_matches_nothing_in_a_run_too() {
    // Iterated to its end, a range keeps its bounds but holds no character.
    let mut exhausted = 'a'..='b';
    exhausted.by_ref().for_each(drop);
    let mut emptied = '\0'..='\0';
    emptied.next();
    for (range, input) in [(exhausted, "ab"), (emptied, "\0\0a")] {
        assert!(range.clone().parse_prefix(input).is_err(), "{range:?} on {input:?}");
        assert_eq!(many0(range.clone()).parse_prefix(input).unwrap(), (vec![], input, 0), "{range:?} on {input:?}");
        check("many0(exhausted range)", both!(r => many0(r), range.clone()), &[input, "", "b"]);
    }
}

#[test]
fn recognize_matches_as_the_rule_would_without_building_outputs() {
    let digit = || '0'..='9';
    check("recognize(many1)", both!(r => recognize(many1(r)), digit()), INPUTS);
    check("recognize(repeat)", both!(r => recognize(repeat(r, 2..=4)), digit()), INPUTS);
    check("recognize(sequence)", both!(r => recognize(('0', many0(r), opt('z'))), digit()), INPUTS);
    check("recognize(opt(many1))", both!(r => recognize(opt(many1(r))), 'a'), INPUTS);
    check("recognize(peek)", both!(r => recognize((peek(many1(r)), AnyChar)), 'a'), INPUTS);
    check("recognize(sep_by)", both!(r => recognize(sep_by(many1(r), ' ')), 'a'), INPUTS);
    check("recognize(sep_by1)", both!(r => recognize(sep_by1(r, many0(' '))), 'a'), INPUTS);
    check("recognize(quiet(many0))", both!(r => recognize(quiet(many0(r))), 'a'), INPUTS);
    let letter = || pred(|c: char| c.is_alphabetic());
    check("recognize(many0(pred))", both!(r => recognize(many0(r)), letter()), INPUTS);
    // Repetitions inside repetitions, and a repetition of empty matches.
    check("recognize(many0(many1))", both!(r => recognize(many0((many1(r), opt(' ')))), 'a'), INPUTS);
    check("recognize(many0(opt))", both!(r => recognize(many0(opt(r))), 'a'), INPUTS);
}

/// JSON that puts the runs of the grammars written with runs to work: white
/// space of every kind, plain runs between escapes, every escape, characters
/// of every width, digits in every part of a number; valid or not.
const JSON: &[&str] = &[
    " [ 1 , 2.5e-3 ,\t-0 ,\r\n10E+2 ] ",
    "{\"key\": \"plain\", \"\": \"\", \"k2\" : [\"a\\nb\", \"\\\"\\\\\\/\\b\\f\\r\\t\"]}",
    "[\"caf\u{e9} \u{65e5}\u{672c} \u{1F600}\", \"\\u00e9x\\ud83d\\ude00y\"]",
    "[\"a\\x\"]",
    "[\"\\ud800\"]",
    "[\"\\ud83d\\u0041\"]",
    "[\"ab\\u12g4\"]",
    "[\"tab\there\"]",
    "[\"unterminated",
    "[1.]",
    "[1e+]",
    "[-]",
    "[01]",
    "[123 456]",
    "[1, 2,]",
    "{\"a\" 1}",
];

#[test]
fn the_json_grammars_written_with_runs_give_what_the_originals_give() {
    for &text in JSON {
        let values = json_grammar::Grammar::Document.parse(text).map_err(|err| format!("{err} / {err:#}"));
        let runs = json_runs_grammar::Grammar::Document.parse(text).map_err(|err| format!("{err} / {err:#}"));
        assert_eq!(runs, values, "values of {text:?}");
        let recognized = json_recognizer::Recognizer::Document.parse(text).map_err(|err| err.to_string());
        let runs = json_runs_recognizer::Recognizer::Document.parse(text).map_err(|err| err.to_string());
        assert_eq!(runs, recognized, "recognizing {text:?}");
    }
}
