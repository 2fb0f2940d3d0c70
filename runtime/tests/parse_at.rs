//! `parse_at` called where no parse runs: one run of the rule with every
//! error linked that can be read, and nothing recorded. The same call made
//! inside a single pass, which builds every link, is the measure: a change
//! that makes such calls cheaper must keep what they give, output, cursor and
//! error, link for link. Errors dropped unread (inside lists and negative
//! lookaheads) are bare, which only a hand-written rule that reads the errors
//! it gets there can see.

#[path = "../examples/common/json_recognizer.rs"]
mod json_recognizer;

mod panics {
    use lor_vex::{NamedRule, ParseError, Rule};
    include!("support/panics.rs");
}
use panics::{Panics, Shield};

use std::cell::RefCell;

use lor_vex::{choice, many0, many1, not, opt, peek, sep_by, sep_by1, NamedRule, Options, ParseError, Rule};

/// What a call of `parse_at` did: its output (debug-printed) or its error
/// (display, alternate display, and every link's name and position), with the
/// cursor after it.
#[derive(Debug, PartialEq)]
enum Outcome {
    Matched(String, &'static str, usize),
    Failed(String, String, Vec<(Option<&'static str>, usize)>, &'static str, usize),
}

fn outcome<O: std::fmt::Debug>(result: Result<O, ParseError>, rest: &'static str, index: usize) -> Outcome {
    match result {
        Ok(output) => Outcome::Matched(format!("{output:?}"), rest, index),
        Err(err) => {
            let links = err.chain().map(|link| (link.name(), link.index())).collect();
            Outcome::Failed(err.to_string(), format!("{err:#}"), links, rest, index)
        }
    }
}

/// `rule.parse_at` from `input` at `index`, where no parse runs.
fn directly<R: for<'a> Rule<'a, str>>(rule: &R, input: &'static str, index: usize) -> Outcome
where
    for<'a> <R as Rule<'a, str>>::Output: std::fmt::Debug,
{
    let (mut rest, mut at) = (input, index);
    let result = rule.parse_at(&mut rest, &mut at);
    outcome(result, rest, at)
}

/// Makes the call of `directly`, from inside a rule of a single pass.
struct Inside<'r, R> {
    rule: &'r R,
    input: &'static str,
    index: usize,
    seen: RefCell<Option<Outcome>>,
}

impl<R> NamedRule for Inside<'_, R> {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, R: for<'a> Rule<'a, str>> Rule<'input, str> for Inside<'_, R>
where
    for<'a> <R as Rule<'a, str>>::Output: std::fmt::Debug,
{
    type Output = ();
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        _input: &'cursor mut &'input str,
        _index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        *self.seen.borrow_mut() = Some(directly(self.rule, self.input, self.index));
        Ok(())
    }
}

fn inside<R: for<'a> Rule<'a, str>>(rule: &R, input: &'static str, index: usize) -> Outcome
where
    for<'a> <R as Rule<'a, str>>::Output: std::fmt::Debug,
{
    let probe = Inside { rule, input, index, seen: RefCell::new(None) };
    probe.parse_with("", &Options::new().single_pass()).unwrap();
    probe.seen.into_inner().unwrap()
}

#[test]
fn parse_at_outside_a_parse_gives_what_one_run_with_every_link_gives() {
    use json_recognizer::Recognizer::{Document, Value};
    // Each case: what it is, its result where no parse runs, and the same
    // call inside a single pass.
    let cases: Vec<(&str, Outcome, Outcome)> = vec![
        ("document", directly(&Document, "[1, {\"a\": true}]", 0), inside(&Document, "[1, {\"a\": true}]", 0)),
        ("broken document", directly(&Document, "[1, {\"a\": tru}]", 0), inside(&Document, "[1, {\"a\": tru}]", 0)),
        ("trailing comma", directly(&Document, "{\"a\": 1,}", 0), inside(&Document, "{\"a\": 1,}", 0)),
        ("value mid-input", directly(&Value, "[1, 2] x", 5), inside(&Value, "[1, 2] x", 5)),
        ("broken value mid-input", directly(&Value, "[1, 2 x", 5), inside(&Value, "[1, 2 x", 5)),
        ("many1", directly(&many1('a'), "aab", 0), inside(&many1('a'), "aab", 0)),
        ("many1 of none", directly(&many1('a'), "b", 3), inside(&many1('a'), "b", 3)),
        (
            "list",
            directly(&sep_by1(many1('0'..='9'), ','), "1,22,x", 0),
            inside(&sep_by1(many1('0'..='9'), ','), "1,22,x", 0),
        ),
        (
            "empty list",
            directly(&sep_by1(many1('0'..='9'), ','), "x", 0),
            inside(&sep_by1(many1('0'..='9'), ','), "x", 0),
        ),
        ("choice", directly(&choice(("ab", "ac")), "ad", 0), inside(&choice(("ab", "ac")), "ad", 0)),
        ("not", directly(&not("a"), "ab", 0), inside(&not("a"), "ab", 0)),
        ("peek", directly(&peek("ab"), "ac", 0), inside(&peek("ab"), "ac", 0)),
        ("opt in a tuple", directly(&(opt('-'), 'x'), "-y", 0), inside(&(opt('-'), 'x'), "-y", 0)),
        ("many0 in a tuple", directly(&(many0(' '), 'x'), "  y", 0), inside(&(many0(' '), 'x'), "  y", 0)),
        // Errors inside a list or a lookahead are dropped unread; those made
        // after it, and the lookahead's own, have every link.
        (
            "failure after a list",
            directly(&(sep_by('a', ','), 'b'), "a,ax", 0),
            inside(&(sep_by('a', ','), 'b'), "a,ax", 0),
        ),
        (
            "failure after nested lists",
            directly(&(sep_by(sep_by1('a', ';'), ','), 'b'), "a;a,a;x", 0),
            inside(&(sep_by(sep_by1('a', ';'), ','), 'b'), "a;a,a;x", 0),
        ),
        ("not of a list", directly(&not(sep_by('a', ',')), "a,a", 0), inside(&not(sep_by('a', ',')), "a,a", 0)),
        (
            "not in a list",
            directly(&(sep_by((not('x'), 'a'), ','), 'b'), "a,x", 0),
            inside(&(sep_by((not('x'), 'a'), ','), 'b'), "a,x", 0),
        ),
        // A panic caught inside the call: by a rule inside a list, which goes
        // on; and around a list that it unwound.
        (
            "panic caught in a list",
            directly(&(sep_by(Shield(sep_by(Panics, ',')), ','), 'x'), "y", 0),
            inside(&(sep_by(Shield(sep_by(Panics, ',')), ','), 'x'), "y", 0),
        ),
        (
            "panic caught around a list",
            directly(&(Shield(sep_by(Panics, ',')), 'x'), "y", 0),
            inside(&(Shield(sep_by(Panics, ',')), 'x'), "y", 0),
        ),
    ];
    for (what, direct, reference) in cases {
        assert_eq!(direct, reference, "{what}");
    }
    // Messages as one run gives them.
    let Outcome::Failed(message, chain, links, rest, index) = directly(&many1('a'), "b", 3) else {
        panic!("many1 matched nothing");
    };
    assert_eq!((message.as_str(), chain.as_str()), ("at 3: expected 'a', found 'b'", "at 3: expected 'a', found 'b'"));
    assert_eq!((links, rest, index), (vec![(None, 3)], "b", 3));
    let Outcome::Failed(message, ..) = directly(&Document, "[1, {\"a\": tru}]", 0) else {
        panic!("the broken document matched");
    };
    // The last alternative's failure, as one run outside passes reports it.
    assert_eq!(message, "Value at 0: Inner at 0: expected \"null\", found '['");
}

/// Reads the error of `many1('a')` and matches with its message: a rule whose
/// result depends on the errors it gets.
struct Reads;

impl NamedRule for Reads {
    fn name(&self) -> Option<&'static str> {
        Some("Reads")
    }
}

impl<'input> Rule<'input, str> for Reads {
    type Output = String;
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<String, ParseError>
    where
        'input: 'this,
    {
        match many1('a').parse_at(input, index) {
            Ok(run) => Ok(format!("{} a", run.len())),
            Err(err) => Ok(err.to_string()),
        }
    }
}

/// Parses `many1('a')` on "b" with a parse of its own, and yields the error
/// that parse returns; consumes nothing.
struct Parses;

impl NamedRule for Parses {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for Parses {
    type Output = String;
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        _input: &'cursor mut &'input str,
        _index: &'index mut usize,
    ) -> Result<String, ParseError>
    where
        'input: 'this,
    {
        Ok(many1('a').parse("b").unwrap_err().to_string())
    }
}

#[test]
fn a_rule_written_by_hand_sees_linked_errors_outside_a_parse() {
    // Called directly, `many1` gives the error with its links, also inside a
    // combinator.
    let (mut input, mut index) = ("b", 0);
    assert_eq!(Reads.parse_at(&mut input, &mut index).unwrap(), "at 0: expected 'a', found 'b'");
    let (mut input, mut index) = ("b", 0);
    let seen = opt(Reads).parse_at(&mut input, &mut index).unwrap();
    assert_eq!(seen.as_deref(), Some("at 0: expected 'a', found 'b'"));
    // In the first pass of a parse it is bare; with a single pass it is whole.
    assert_eq!(Reads.parse_prefix("b").unwrap().0, "at 0");
    let single = Options::new().single_pass();
    assert_eq!(Reads.parse_prefix_with("b", &single).unwrap().0, "at 0: expected 'a', found 'b'");
}

#[test]
fn a_rule_written_by_hand_inside_a_list_sees_bare_errors_outside_a_parse() {
    // Inside the items of a list, whose errors are dropped unread, errors are
    // bare, as in the first pass of a parse; but for the first item of a list
    // that needs one, whose error the list returns.
    let item = (Reads, opt('b'));
    /// What the `Reads` of each item saw.
    type Items = Result<Vec<(String, Option<char>)>, ParseError>;
    let seen = |call: &dyn Fn(&mut &'static str, &mut usize) -> Items| {
        let (mut input, mut index) = ("b,b", 0);
        let items = call(&mut input, &mut index).unwrap();
        items.into_iter().map(|(read, _)| read).collect::<Vec<_>>()
    };
    let list = sep_by(&item, ',');
    let list1 = sep_by1(&item, ',');
    let cases: Vec<(&str, Vec<String>, [&str; 2])> = vec![
        ("sep_by", seen(&|input, index| list.parse_at(input, index)), ["at 0", "at 2"]),
        ("sep_by1", seen(&|input, index| list1.parse_at(input, index)), ["at 0: expected 'a', found 'b'", "at 2"]),
        (
            "sep_by, single pass",
            seen(&|input, _| Ok(list.parse_with(input, &Options::new().single_pass()).unwrap())),
            ["at 0: expected 'a', found 'b'", "at 2: expected 'a', found 'b'"],
        ),
        ("sep_by, parse", seen(&|input, _| Ok(list.parse(input).unwrap())), ["at 0", "at 2"]),
    ];
    for (what, seen, expected) in cases {
        assert_eq!(seen, expected, "{what}");
    }
    // After the list, a rule sees whole errors again.
    let (mut input, mut index) = ("b,bb", 0);
    let (_, after) = (&list, Reads).parse_at(&mut input, &mut index).unwrap();
    assert_eq!(after, "at 3: expected 'a', found 'b'");
    // A parse from inside an item returns its whole error, and leaves the
    // item's errors bare after it.
    let (mut input, mut index) = ("b,b", 0);
    let items = sep_by((Parses, Reads, opt('b')), ',').parse_at(&mut input, &mut index).unwrap();
    let whole = "at 0: expected 'a', found 'b'";
    assert_eq!(items, [(whole.into(), "at 0".into(), Some('b')), (whole.into(), "at 2".into(), Some('b'))]);
}

#[test]
fn a_panic_in_parse_at_leaves_the_thread_outside_passes() {
    for run in [0, 1] {
        // Early in the call, and after a failure.
        let rule = (many1('a'), choice((Panics, Panics)));
        let text = if run == 0 { "ab" } else { "b" };
        let panicked = std::panic::catch_unwind(|| {
            let (mut input, mut index) = (text, 0);
            let _ = many0(choice((&rule, &rule))).parse_at(&mut input, &mut index);
            let _ = sep_by1(&rule, ',').parse_at(&mut input, &mut index);
        });
        if run == 0 {
            assert!(panicked.is_err(), "the call met Panics");
        }
        // Errors have their links, and a parse runs as ever.
        let (mut input, mut index) = ("ax", 0);
        let err = ('a', 'b').parse_at(&mut input, &mut index).unwrap_err();
        assert_eq!(err.to_string(), "at 1: expected 'b', found 'x'", "after run {run}");
        assert_eq!(directly(&many1('a'), "b", 0), inside(&many1('a'), "b", 0), "after run {run}");
        assert!(json_recognizer::Recognizer::Document.parse("[1]").is_ok());
    }
    // A panic out of a list's items, its separator or a lookahead, whose
    // errors are dropped unread, and out of such attempts nested in each other.
    let rule = (many1('a'), Panics);
    type Call<'a> = Box<dyn Fn(&mut &'static str, &mut usize) + std::panic::RefUnwindSafe + 'a>;
    let calls: Vec<(&str, &'static str, Call)> = vec![
        ("list", "ab", Box::new(|i, at| drop(sep_by(&rule, ',').parse_at(i, at)))),
        ("later item", "a,ac", Box::new(|i, at| drop(sep_by1(('a', opt(('c', Panics))), ',').parse_at(i, at)))),
        ("separator", "aa", Box::new(|i, at| drop(sep_by('a', Panics).parse_at(i, at)))),
        ("nested lists", "ab", Box::new(|i, at| drop(sep_by(sep_by(&rule, ';'), ',').parse_at(i, at)))),
        ("not", "ab", Box::new(|i, at| drop(not(&rule).parse_at(i, at)))),
        ("not in a list", "ab", Box::new(|i, at| drop(sep_by(not(&rule), ',').parse_at(i, at)))),
    ];
    for (what, text, call) in calls {
        let panicked = std::panic::catch_unwind(|| {
            let (mut input, mut index) = (text, 0);
            call(&mut input, &mut index);
        });
        assert!(panicked.is_err(), "{what}: the call met Panics");
        let (mut input, mut index) = ("ax", 0);
        let err = ('a', 'b').parse_at(&mut input, &mut index).unwrap_err();
        assert_eq!(err.to_string(), "at 1: expected 'b', found 'x'", "after {what}");
        assert_eq!(directly(&Reads, "b", 0), inside(&Reads, "b", 0), "after {what}");
        assert!(json_recognizer::Recognizer::Document.parse("[1, 2").is_err());
    }
}
