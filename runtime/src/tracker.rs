//! The furthest-failure tracker: while a recording pass runs (see the `pass`
//! module), the primitives record every failure into the thread's state, so
//! that a failed parse can say what it expected at the furthest position that
//! it reached, whichever alternative got there. Outside a recording pass
//! nothing is recorded: `parse_at` called directly, and the bare first pass of a
//! parse, pay only for the end mark and a look at the flags.
//!
//! Three kinds of event reach the state:
//!
//! - an *expectation*: a primitive failed at a position, expecting something. Only
//!   those at the furthest position are kept, merged without repeats, at most
//!   [`MAX_EXPECTED`] of them. The same few expectations come again and again at
//!   one position while alternatives backtrack, so repeats are appended as they
//!   come and removed in one pass when the list fills up (and at the end), instead
//!   of searching the list on every failure.
//! - a *rejection*: a `ParseError` was made with a cause that is not one of this
//!   crate's, in practice the error of a `try_from` mapping function. It is ranked
//!   by the end of the input that the rejected rule had matched, which is where
//!   the latest successful primitive left the cursor (the *end mark*, below).
//! - a cursor move: every primitive that matches, and every combinator that gives
//!   input back after a failed attempt, sets the end mark to where the cursor now
//!   is. It is a plain store into a thread-local cell; recording an expectation
//!   is a comparison of positions and, at the furthest one, a copy into an array.
//!
//! Lookahead ([`not`](crate::not), [`peek`](crate::peek)) and
//! [`quiet`](crate::quiet) suspend recording while their rule runs: failures there
//! are part of how the grammar decides, not something the input lacks.
//!
//! The state is borrowed only for short updates that call no user code; a
//! rejection's message is formatted outside the borrow, since formatting runs the
//! user's `Display`, which may parse (and so start a pass of its own).
//!
//! [`MAX_EXPECTED`]: crate::MAX_EXPECTED

use std::error::Error;

use crate::errors::{Expected, Found};
use crate::record::{Expectations, Rejection};
use crate::state::{self, BARE_BELOW, END, EXPECTED, RECORDING, REJECTION, SUSPENSION};

/// Whether a rejection whose match ended at `end` could still lead the report: no
/// expectation lies beyond it and no kept rejection ended further.
fn would_keep(end: usize) -> bool {
    EXPECTED.with(|expected| expected.reached_by(end))
        && REJECTION.with_borrow(|kept| kept.as_ref().is_none_or(|(kept, _)| end >= kept.end))
}

/// Records that a primitive expected `expected` at `index`, where the input holds
/// `here`, and that its error says it found `found` (the same, but for a literal
/// that names the first character that differs).
#[inline]
pub(crate) fn expect(index: usize, expected: Expected, here: Found, found: Found) {
    if records_at(index) {
        EXPECTED.with(|kept| kept.expect(index, expected, here, found));
        moved_frontier(index);
    }
}

/// The kept expectations are now at `index`: while errors are dropped, a
/// failure behind it needs nothing but a bare error (see [`BARE_BELOW`]).
#[inline(always)]
fn moved_frontier(index: usize) {
    if state::dropped() {
        BARE_BELOW.set(index);
    }
}

/// Whether a failure at `index` would change the record: failures are recorded
/// and none has been further. The parse moves forward, so most failures of a
/// recording pass are at or past the furthest position, but those behind it
/// (an alternative that backtracked) are told by two loads, before anything
/// looks at what the input holds or builds the expectation.
#[inline(always)]
pub(crate) fn records_at(index: usize) -> bool {
    state::recording() && index >= EXPECTED.with(Expectations::frontier)
}

/// [`expect`] where [`records_at`] said yes, with what makes the expectation:
/// inlined into the primitive's own slow path, so that the expectation is
/// built where it is kept, not copied through memory into a call.
#[inline(always)]
pub(crate) fn record(index: usize, expected: impl FnOnce() -> Expected, here: Found, found: Found) {
    // Each step borrows the thread's record on its own: a closure that small
    // is inlined, the thread-local access with it, into one load or store.
    debug_assert!(records_at(index));
    if EXPECTED.with(|kept| kept.starts_at(index)) {
        let expected = expected();
        EXPECTED.with(|kept| kept.start(index, expected, here, found));
    } else {
        EXPECTED.with(|kept| kept.add(expected));
    }
    moved_frontier(index);
}

/// Sets the end mark: the cursor is now at `index` after a match or a give-back
/// (or a cached match put back where it left the mark).
#[inline(always)]
pub(crate) fn moved_to(index: usize) {
    END.set(index);
}

/// The end mark: where the latest match or give-back left the cursor.
#[inline]
pub(crate) fn end() -> usize {
    END.get()
}

/// Records that a rule which started at `index` had its match rejected by `cause`.
pub(crate) fn reject(index: usize, cause: &(dyn Error + Send + Sync + 'static)) {
    if !state::recording() {
        return;
    }
    let end = END.get().max(index);
    if !would_keep(end) {
        return;
    }
    let message = cause.to_string();
    let event = EXPECTED.with(Expectations::count_event);
    if would_keep(end) {
        REJECTION.set(Some((Rejection { index, end, message }, event)));
    }
}

/// Recording switched off until it is dropped, also while unwinding; made by
/// [`suspend`].
pub(crate) struct Suspended(());

/// Stops recording until the returned guard is dropped: one addition to the
/// state of recording, and one subtraction at the end, in every pass (the
/// first pass of a parse, which records nothing, runs `quiet` as often as any),
/// with nothing to remember in between.
#[inline]
pub(crate) fn suspend() -> Suspended {
    RECORDING.set(RECORDING.get().wrapping_add(SUSPENSION));
    Suspended(())
}

impl Drop for Suspended {
    #[inline]
    fn drop(&mut self) {
        RECORDING.set(RECORDING.get().wrapping_sub(SUSPENSION));
    }
}

#[cfg(test)]
mod tests {
    use std::cell::RefCell as TestCell;
    use std::sync::{Arc, Barrier};

    use crate::errors::{Expected, Found};
    use crate::parse_error::{Box, ParseError};
    use crate::{
        many0, many1, not, opt, peek, quiet, recognize, sep_by, token, AnyChar, Lead, NamedRule, Options, Rule,
    };

    /// The error of parsing all of `input` with `rule`, which must fail.
    fn error_of<R>(rule: &R, input: &'static str) -> ParseError
    where
        R: Rule<'static, str>,
    {
        match rule.parse(input) {
            Ok(_) => panic!("{input:?} parsed"),
            Err(err) => err,
        }
    }

    /// What a furthest failure should be: position, expectations, found.
    struct Want {
        index: usize,
        expected: &'static [Expected],
        found: Found,
    }

    fn check_furthest(what: &str, err: &ParseError, want: &Want) {
        let furthest = err.furthest().unwrap_or_else(|| panic!("{what}: no furthest failure in {err:#}"));
        assert_eq!(furthest.index, want.index, "{what}: index");
        assert_eq!(furthest.expected, want.expected, "{what}: expected");
        assert_eq!(furthest.found, want.found, "{what}: found");
    }

    /// Runs one case: `$rule` on `$input` must fail with the furthest failure `$want`.
    macro_rules! furthest_case {
        ($rule:expr, $input:expr, $want:expr) => {
            let err = error_of(&$rule, $input);
            check_furthest(&format!("{} on {:?}", stringify!($rule), $input), &err, &$want);
        };
    }

    #[test]
    fn the_furthest_position_wins_over_the_last_attempt() {
        use Expected::{Char, End};
        // The optional sequence gets to 2 before it gives up; 'x' then fails at 0,
        // and that is where the chain points.
        let err = error_of(&(opt(('a', 'b', 'c')), 'x'), "abz");
        assert_eq!(err.innermost().index(), 0);
        check_furthest("opt then x", &err, &Want { index: 2, expected: &[Char('c')], found: Found::Char('z') });

        // The third item of the repetition fails at its 'b'.
        furthest_case!(
            (many0(('a', 'b')), 'c'),
            "ababax",
            Want { index: 5, expected: &[Char('b')], found: Found::Char('x') }
        );
        // A failure further than those already kept replaces them.
        furthest_case!(
            (opt(('a', 'x')), opt(('a', 'b', 'y')), 'q'),
            "abz",
            Want { index: 2, expected: &[Char('y')], found: Found::Char('z') }
        );
        // A failure behind the furthest one is dropped, even when it comes later.
        furthest_case!(
            (opt(('a', 'b', 'y')), opt(('a', 'x')), 'q'),
            "abz",
            Want { index: 2, expected: &[Char('y')], found: Found::Char('z') }
        );
        // At the end of the input.
        furthest_case!(
            ('a', opt('b'), 'c'),
            "a",
            Want { index: 1, expected: &[Char('b'), Char('c')], found: Found::End }
        );
        // Input left over after the rule is a failure where it stopped.
        furthest_case!(many1('a'), "aab", Want { index: 2, expected: &[Char('a'), End], found: Found::Char('b') });
    }

    #[test]
    fn expectations_at_the_same_position_merge_in_order_without_repeats() {
        use Expected::{Char, Literal};
        furthest_case!(
            (many0('a'), opt('b'), 'c'),
            "aax",
            Want { index: 2, expected: &[Char('a'), Char('b'), Char('c')], found: Found::Char('x') }
        );
        furthest_case!(
            (opt('a'), opt("ab"), opt('a'), opt("ab"), 'b'),
            "x",
            Want { index: 0, expected: &[Char('a'), Literal("ab"), Char('b')], found: Found::Char('x') }
        );
        // A lone literal names the first character that differs from it...
        furthest_case!(("ab", "cde"), "abcdx", Want { index: 2, expected: &[Literal("cde")], found: Found::Char('x') });
        // ...but among others, what the input holds at the position, as they all see it.
        furthest_case!(
            ("ab", opt("cde"), 'q'),
            "abcdx",
            Want { index: 2, expected: &[Literal("cde"), Char('q')], found: Found::Char('c') }
        );
    }

    #[test]
    fn token_input_is_tracked_too() {
        let rule = (token(1), opt(token(2).describe("two")), token(3).describe("three"));
        struct Case {
            input: &'static [i32],
            found: Found,
        }
        let cases = [Case { input: &[1, 9], found: Found::TokenAt(1) }, Case { input: &[1], found: Found::End }];
        for case in cases {
            let err = rule.parse(case.input).unwrap_err();
            let want =
                Want { index: 1, expected: &[Expected::Class("two"), Expected::Class("three")], found: case.found };
            check_furthest(&format!("tokens {:?}", case.input), &err, &want);
        }
        // A run of tokens records at its start.
        let err = ([1, 2], token(5)).parse(&[1, 2, 3][..]).unwrap_err();
        check_furthest("run", &err, &Want { index: 2, expected: &[Expected::Token], found: Found::TokenAt(2) });
    }

    /// Records `count` distinct expectations at its position, `rounds` times over,
    /// then fails: the way backtracking brings the same expectations back.
    struct Fan {
        count: u32,
        rounds: u32,
    }

    impl NamedRule for Fan {
        fn name(&self) -> Option<&'static str> {
            None
        }
    }

    impl<'input> Rule<'input, str> for Fan {
        type Output = ();
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            _input: &'cursor mut &'input str,
            index: &'index mut usize,
        ) -> Result<(), ParseError>
        where
            'input: 'this,
        {
            let mut last = None;
            for _ in 0..self.rounds {
                for i in 0..self.count {
                    let expected = Expected::Char(char::from_u32('A' as u32 + i).unwrap());
                    last = Some(ParseError::mismatch(expected, Found::Char('!'), *index));
                }
            }
            Err(last.expect("at least one expectation"))
        }
    }

    #[test]
    fn the_list_is_capped_and_keeps_the_first_ones() {
        struct Case {
            count: u32,
            rounds: u32,
            want: usize,
        }
        let cases = [
            Case { count: 5, rounds: 1, want: 5 },
            // Repeats within what the list holds before it is compacted...
            Case { count: 20, rounds: 3, want: 20 },
            // ...and beyond it, where they are removed on the way.
            Case { count: 20, rounds: 5, want: 20 },
            Case { count: 40, rounds: 1, want: crate::MAX_EXPECTED },
            Case { count: 40, rounds: 4, want: crate::MAX_EXPECTED },
        ];
        for case in cases {
            let err = Fan { count: case.count, rounds: case.rounds }.parse("!").unwrap_err();
            let expected = &err.furthest().unwrap().expected;
            let first: Vec<Expected> =
                (0..case.want as u32).map(|i| Expected::Char(char::from_u32('A' as u32 + i).unwrap())).collect();
            assert_eq!(*expected, first, "{} distinct, {} rounds", case.count, case.rounds);
        }
    }

    #[test]
    fn lookahead_and_quiet_rules_do_not_record() {
        // Each guards a sequence that fails at 2; the 'x' after 'a' fails at 1.
        let want = Want { index: 1, expected: &[Expected::Char('x')], found: Found::Char('b') };
        furthest_case!((not(('a', 'b', 'c')), 'a', 'x'), "abz", want);
        furthest_case!((peek(opt(('a', 'b', 'c'))), 'a', 'x'), "abz", want);
        furthest_case!((quiet(opt(('a', 'b', 'c'))), 'a', 'x'), "abz", want);
        // A lookahead that ends inside a quiet rule leaves it quiet.
        furthest_case!((quiet((peek('a'), opt(('a', 'b', 'c')))), 'a', 'x'), "abz", want);

        struct Case {
            input: &'static str,
            message: &'static str,
        }
        // When nothing recorded the failure, or nothing as far as it, the chain's
        // innermost link leads.
        let cases = [
            // Nothing recorded: the lookahead failed first.
            Case { input: "a", message: "at 0: expected 'b', found 'a'" },
            // The optional 'q' failed at 0, the negative lookahead at 1.
            Case { input: "bb", message: "at 1: unexpected match" },
        ];
        let rule = (peek('b'), opt('q'), AnyChar, not('b'));
        for case in cases {
            let err = error_of(&rule, case.input);
            assert!(matches!(err.lead(), Lead::Link(_)), "for {:?}", case.input);
            assert_eq!(err.to_string(), case.message, "for {:?}", case.input);
        }
    }

    /// Digits whose number must be odd; an even number is rejected, as a try_from
    /// mapping would.
    struct Odd;

    impl NamedRule for Odd {
        fn name(&self) -> Option<&'static str> {
            Some("Odd")
        }
    }

    impl<'input> Rule<'input, str> for Odd {
        type Output = u32;
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input str,
            index: &'index mut usize,
        ) -> Result<u32, ParseError>
        where
            'input: 'this,
        {
            let start = *index;
            let digits = recognize(many1('0'..='9')).parse_at(input, index)?;
            match digits.parse::<u32>() {
                Ok(n) if n % 2 == 1 => Ok(n),
                _ => Err(ParseError::new(Some(Box::new(format!("{digits} is even"))), None, start)),
            }
        }
    }

    /// Parses a rule, then rejects what it matched.
    struct Rejects<R>(R);

    impl<R> NamedRule for Rejects<R> {
        fn name(&self) -> Option<&'static str> {
            None
        }
    }

    impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Rejects<R> {
        type Output = ();
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input T,
            index: &'index mut usize,
        ) -> Result<(), ParseError>
        where
            'input: 'this,
        {
            let start = *index;
            self.0.parse_at(input, index)?;
            Err(ParseError::new(Some(Box::new("rejected")), None, start))
        }
    }

    #[test]
    fn a_rejection_ends_where_its_match_ended() {
        struct Case {
            what: &'static str,
            err: ParseError,
            end: Option<usize>,
            message: &'static str,
        }
        let cases = [
            // Every primitive that matches moves the end.
            Case { what: "chars", err: error_of(&Rejects(('a', 'b')), "ab"), end: Some(2), message: "at 0: rejected" },
            Case {
                what: "literal",
                err: error_of(&Rejects(("ab", opt('x'), "cd")), "abcd"),
                end: Some(4),
                message: "at 0: rejected",
            },
            Case {
                what: "tokens",
                err: Rejects((token(1), [2, 3])).parse(&[1, 2, 3][..]).unwrap_err(),
                end: Some(3),
                message: "at 0: rejected",
            },
            // Each rule's last attempt goes one character past its match, fails there
            // and gives the character back: the match ends before the failure, so the
            // failure leads.
            Case {
                what: "opt",
                err: error_of(&Rejects((many1('0'..='9'), opt(('.', 'x')))), "12.y"),
                end: None,
                message: "at 3: expected 'x', found 'y'",
            },
            Case {
                what: "many0",
                err: error_of(&Rejects(many0(('a', 'b'))), "aba"),
                end: None,
                message: "at 3: expected 'b', found end of input",
            },
            Case {
                what: "sep_by",
                err: error_of(&Rejects(crate::sep_by('a', (',', ' '))), "a, a, x"),
                end: None,
                message: "at 6: expected 'a', found 'x'",
            },
            // Lookahead matches past where the cursor stays.
            Case {
                what: "peek",
                err: error_of(&(Rejects(('a', peek("bc"))), 'q'), "abc"),
                end: Some(1),
                message: "at 0: rejected",
            },
            // A rule that matched nothing ends where it started.
            Case {
                what: "empty",
                err: error_of(&('a', Rejects(opt("zz"))), "ab"),
                end: Some(1),
                message: "at 1: rejected",
            },
        ];
        for case in cases {
            assert_eq!(case.err.rejection().map(|r| r.end), case.end, "{}", case.what);
            assert_eq!(case.err.to_string(), case.message, "{}", case.what);
        }
    }

    #[test]
    fn rejections_lead_when_they_got_as_far() {
        struct Case {
            what: &'static str,
            err: ParseError,
            rejection: Option<(usize, usize)>,
            message: &'static str,
        }
        let cases = [
            // The digits end at 2; the rejection comes after the failed attempt at a
            // third digit there, so it wins the tie.
            Case { what: "alone", err: error_of(&Odd, "12"), rejection: Some((0, 2)), message: "at 0: 12 is even" },
            Case {
                what: "inside brackets",
                err: error_of(&('[', Odd, ']'), "[24]"),
                rejection: Some((1, 3)),
                message: "at 1: 24 is even",
            },
            // Another reading of the same digits fails at 2 after the rejection: the
            // expectations lead.
            Case {
                what: "read again",
                err: error_of(&(opt(Odd), many1('0'..='9'), '.'), "12x"),
                rejection: Some((0, 2)),
                message: "at 2: expected one of '0'..='9', '.', found 'x'",
            },
            // An expectation further than the rejection: the rejection is not kept.
            Case {
                what: "further expectation",
                err: error_of(&(opt(('1', '2', ' ', 'x')), Odd), "12 y"),
                rejection: None,
                message: "at 3: expected 'x', found 'y'",
            },
            // A rejection inside lookahead is how the lookahead decides.
            Case {
                what: "lookahead",
                err: error_of(&(not(Odd), AnyChar, 'q'), "4x"),
                rejection: None,
                message: "at 1: expected 'q', found 'x'",
            },
        ];
        for case in cases {
            let rejection = case.err.rejection().map(|r| (r.index, r.end));
            assert_eq!(rejection, case.rejection, "{}", case.what);
            assert_eq!(case.err.to_string(), case.message, "{}", case.what);
        }
    }

    /// Parses digits, then, like a mapping function that parses again, runs a whole
    /// parse of its own on other text that fails far away, keeping its error; then
    /// rejects the digits.
    struct Reparse {
        inner: TestCell<Option<ParseError>>,
    }

    impl NamedRule for Reparse {
        fn name(&self) -> Option<&'static str> {
            None
        }
    }

    impl<'input> Rule<'input, str> for Reparse {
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
            many1('0'..='9').parse_at(input, index)?;
            let inner = (many0('a'), opt(Odd), 'z').parse("aaaaaaaaaa8").unwrap_err();
            *self.inner.borrow_mut() = Some(inner);
            Err(ParseError::new(Some(Box::new("rejected")), None, start))
        }
    }

    /// Runs one case: `$rule` on `$input` must fail as it does in a single
    /// pass, which records from the start, and lead with `$message`.
    macro_rules! as_in_one_pass {
        ($rule:expr, $input:expr, $message:expr) => {{
            let rule = $rule;
            let what = format!("{} on {:?}", stringify!($rule), $input);
            let err = error_of(&rule, $input);
            let once = rule.parse_with($input, &Options::new().single_pass()).unwrap_err();
            assert_eq!(err.furthest(), once.furthest(), "{what}: furthest");
            assert_eq!(err.rejection(), once.rejection(), "{what}: rejection");
            assert_eq!(err.to_string(), once.to_string(), "{what}: message");
            assert_eq!(err.to_string(), $message, "{what}");
        }};
    }

    #[test]
    fn the_rerun_records_from_where_lists_ended_and_loses_nothing() {
        // The furthest failure lies past where the lists ended, in the same
        // list or after a list nested in another, or just where a quiet list
        // ended.
        as_in_one_pass!((sep_by('a', ','), 'b'), "a,a,c", "at 4: expected 'a', found 'c'");
        as_in_one_pass!(sep_by(('[', sep_by('a', ','), ']'), ','), "[a,a],[a,a,]", "at 11: expected 'a', found ']'");
        as_in_one_pass!(
            (quiet(sep_by('a', ',')), opt('x'), 'b'),
            "a,a",
            "at 3: expected one of 'x', 'b', found end of input"
        );
        // A list that no failure is recorded in (inside a lookahead) ends past
        // the furthest failure: nothing is recorded from there, and the parse
        // records again from the start.
        as_in_one_pass!((peek(sep_by('a', ',')), 'b'), "a,a,a", "at 0: expected 'b', found 'a'");
        as_in_one_pass!((opt('x'), peek(sep_by('a', ',')), 'b'), "a,a", "at 0: expected one of 'x', 'b', found 'a'");
        // A rejection behind where the lists ended, with nothing recorded past
        // it: kept as it would be without the floor.
        as_in_one_pass!((peek(sep_by('a', ',')), Rejects('a')), "a,a", "at 0: rejected");
        as_in_one_pass!((peek(sep_by('2', ',')), Odd), "2,2", "at 0: 2 is even");
        // A rejection behind where the lists ended, after a failure further
        // than its match, and then failures past where the lists ended: not
        // kept, as without the floor.
        as_in_one_pass!(
            (peek(sep_by('2', ',')), opt(('2', ',', 'x')), opt(Odd), many0(AnyChar), 'z'),
            "2,2",
            "at 3: expected one of any character, 'z', found end of input"
        );
    }

    #[test]
    fn runs_in_the_rerun_record_what_a_single_pass_does() {
        use crate::{pred, repeat};
        // The lists' items are runs of characters; the last one ends where the
        // furthest failure is.
        as_in_one_pass!(
            (sep_by(many1('0'..='9'), ','), ';'),
            "12,345,6x",
            "at 8: expected one of '0'..='9', ',', ';', found 'x'"
        );
        as_in_one_pass!(
            (sep_by(recognize(many0('a'..='z')), ','), ';'),
            "ab,,cd,e!",
            "at 8: expected one of 'a'..='z', ',', ';', found '!'"
        );
        // Runs with a maximum, and one that stops short of its minimum.
        as_in_one_pass!(
            (sep_by(repeat('a'..='z', 2..=3), ','), '.'),
            "ab,abc,abcd",
            "at 10: expected one of ',', '.', found 'd'"
        );
        as_in_one_pass!((sep_by(repeat('a', 2..), ','), '.'), "aa,aaa,a", "at 8: expected 'a', found end of input");
        // A test of characters that parses, inside a run off the fast path:
        // its own parse runs as any other.
        let digit = pred(|c: char| {
            let err = (sep_by(many1('a'), ','), 'q').parse("aa,ab").unwrap_err();
            assert_eq!(err.to_string(), "at 4: expected one of 'a', ',', 'q', found 'b'");
            c.is_ascii_digit()
        });
        as_in_one_pass!(
            (sep_by(many1(digit), ','), ';'),
            "1,22,x",
            "at 5: expected a character matching a predicate, found 'x'"
        );
    }

    #[test]
    fn a_nested_parse_leaves_the_outer_record_alone() {
        // Before Reparse runs, the optional sequence fails at 2; Reparse's digits
        // end at 2 too, where its nested parse runs and fails at 10 of its own text.
        let rule = (opt(('1', '2', 'x')), Reparse { inner: TestCell::new(None) });
        let err = error_of(&rule, "12");

        let inner = rule.1.inner.borrow_mut().take().expect("the nested parse ran");
        let inner_rejection = inner.rejection().unwrap();
        assert_eq!((inner_rejection.index, inner_rejection.end), (10, 11));
        assert_eq!(inner.to_string(), "at 10: 8 is even");

        // The outer record holds only the outer failures, and the outer rejection
        // ends where the outer digits did, not where the nested parse stopped.
        let want =
            Want { index: 2, expected: &[Expected::Char('x'), Expected::CharRange('0', '9')], found: Found::End };
        check_furthest("outer", &err, &want);
        let rejection = err.rejection().unwrap();
        assert_eq!((rejection.index, rejection.end), (0, 2));
        assert_eq!(err.to_string(), "at 0: rejected");
    }

    #[test]
    fn each_thread_tracks_its_own_parses() {
        const THREADS: usize = 4;
        let barrier = Arc::new(Barrier::new(THREADS));
        let handles: Vec<_> = (0..THREADS)
            .map(|n| {
                let barrier = Arc::clone(&barrier);
                std::thread::spawn(move || {
                    // Thread n fails after n + 1 letters, so its furthest failure is at n + 1.
                    let input: String = "a".repeat(n + 1) + "!";
                    let rule = (many1('a'), 'b');
                    barrier.wait();
                    for round in 0..500 {
                        let err = rule.parse(input.as_str()).unwrap_err();
                        let furthest = err.furthest().expect("a furthest failure");
                        assert_eq!(furthest.index, n + 1, "thread {n}, round {round}");
                        assert_eq!(furthest.expected, [Expected::Char('a'), Expected::Char('b')], "thread {n}");
                    }
                })
            })
            .collect();
        for handle in handles {
            handle.join().expect("the thread's parses were its own");
        }
    }

    mod panics {
        use crate::parse_error::ParseError;
        use crate::{NamedRule, Rule};
        include!("../tests/support/panics.rs");
    }
    use panics::{Panics, Shield};

    #[test]
    fn a_panic_inside_lookahead_or_a_nested_parse_does_not_stop_recording() {
        // After the caught panic, the failure of ('a', 'b') at 1 must still count.
        let want = Want { index: 1, expected: &[Expected::Char('b')], found: Found::Char('x') };
        furthest_case!((Shield(peek(Panics)), opt(('a', 'b')), 'c'), "ax", want);
        furthest_case!((Shield(quiet(Panics)), opt(('a', 'b')), 'c'), "ax", want);
        // A nested parse that panics puts back the record from before it.
        let nested = map_parse(|| {
            let _ = (Panics,).parse("");
        });
        furthest_case!(
            (opt(('a', 'b')), Shield(nested), 'c'),
            "ax",
            Want { index: 1, expected: &[Expected::Char('b')], found: Found::Char('x') }
        );
    }

    /// A rule that runs `f` and matches nothing.
    fn map_parse(f: impl Fn()) -> impl for<'a> Rule<'a, str, Output = ()> {
        crate::map(Eof0, move |()| f())
    }

    /// Matches nothing, anywhere.
    struct Eof0;

    impl NamedRule for Eof0 {
        fn name(&self) -> Option<&'static str> {
            None
        }
    }

    impl<'input> Rule<'input, str> for Eof0 {
        type Output = ();
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            _input: &'cursor mut &'input str,
            _index: &'index mut usize,
        ) -> Result<(), ParseError>
        where
            'input: 'this,
        {
            Ok(())
        }
    }

    #[test]
    fn outside_a_parse_nothing_is_recorded() {
        let rule = (opt(('a', 'b')), 'c');
        let mut input = "ax";
        let mut index = 0;
        let err = rule.parse_at(&mut input, &mut index).unwrap_err();
        assert!(err.furthest().is_none() && err.rejection().is_none());
        assert_eq!(err.to_string(), "at 0: expected 'c', found 'a'");

        // Nor do failures outside a parse leak into the next one.
        let err = 'q'.parse("z").unwrap_err();
        check_furthest(
            "next parse",
            &err,
            &Want { index: 0, expected: &[Expected::Char('q')], found: Found::Char('z') },
        );
    }
}
