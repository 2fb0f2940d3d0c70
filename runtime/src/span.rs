//! Positions in the output: [`position`], the current position, and [`spanned`],
//! a rule's output with the range of positions it matched. Both work on every
//! input type.

use std::ops::Range;

use crate::parse_error::ParseError;
use crate::rule::{NamedRule, Rule};
use crate::stack;
use crate::tracker;

/// Matches nothing and yields the current position; made by [`position`].
///
/// ```
/// use lor_vex::{position, Position, Rule};
///
/// let here: Position = position();
/// assert_eq!(('a', here).parse("a").unwrap(), ('a', 1));
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct Position;

/// A rule that consumes nothing, never fails and yields the position where it
/// stands (`usize`: a byte offset in text, an element index in a slice).
///
/// ```
/// use lor_vex::{position, Rule};
///
/// lor_vex::define! {
///     grammar Words<str> {
///         /// A word and the position where it starts.
///         pub Word -> (usize, &'input str) = lor_vex::position(), lor_vex::recognize(lor_vex::many1('a'..='z'));
///         pub Words -> Vec<(usize, &'input str)> = lor_vex::sep_by(Word, ' ');
///     }
/// }
///
/// assert_eq!(Words::Words.parse("one two").unwrap(), [(0, "one"), (4, "two")]);
///
/// // On tokens, the position is an element index.
/// let (_, at) = (lor_vex::token(7), position()).parse(&[7][..]).unwrap();
/// assert_eq!(at, 1);
/// ```
pub fn position() -> Position {
    Position
}

impl NamedRule for Position {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, T: ?Sized> Rule<'input, T> for Position {
    type Output = usize;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        _input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<usize, ParseError>
    where
        'input: 'this,
    {
        let here = stack::here();
        if here.fast() {
            // A bare pass with room on the stack: nothing to check or record.
            return Ok(*index);
        }
        position_full(here, *index)
    }
}

/// [`Position`] off the fast path: checks the stack and sets the end mark.
#[inline(never)]
fn position_full(here: stack::Here, index: usize) -> Result<usize, ParseError> {
    here.check(index)?;
    tracker::moved_to(index);
    Ok(index)
}

/// Matches a rule and yields its output with the positions it matched; made by
/// [`spanned`].
///
/// ```
/// use lor_vex::{spanned, Rule, Spanned};
///
/// let x: Spanned<char> = spanned('x');
/// assert_eq!(x.parse("x").unwrap(), ('x', 0..1));
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Spanned<R>(R);

/// A rule that matches, fails and is named as `rule` does, and yields `rule`'s
/// output with the range of positions it matched, from where it started to
/// where it ended: `(output, start..end)`. An empty match has an empty range.
///
/// ```
/// use lor_vex::{many0, many1, recognize, spanned, Rule};
///
/// let word = spanned(recognize(many1('a'..='z')));
/// let (words, _, _) = many0((word, many0(' '))).parse_prefix("ab cde").unwrap();
/// let spans: Vec<_> = words.into_iter().map(|(word, _)| word).collect();
/// assert_eq!(spans, [("ab", 0..2), ("cde", 3..6)]);
///
/// // On tokens, the range is of element indices.
/// let tokens = [1, 2, 2, 3];
/// let ((_, twos), _, _) = (lor_vex::token(1), spanned(many1(lor_vex::token(2)))).parse_prefix(&tokens[..]).unwrap();
/// assert_eq!(twos, (vec![&2, &2], 1..3));
/// ```
pub fn spanned<R>(rule: R) -> Spanned<R> {
    Spanned(rule)
}

impl<R: NamedRule> NamedRule for Spanned<R> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        self.0.name()
    }
}

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Spanned<R> {
    type Output = (R::Output, Range<usize>);

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        let start = *index;
        let output = self.0.parse_at(input, index)?;
        Ok((output, start..*index))
    }

    #[inline]
    fn skip_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        self.0.skip_at(input, index)
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::{many0, named, Eof};

    #[test]
    fn position_and_spans_follow_the_cursor_from_any_start() {
        struct Case {
            input: &'static str,
            want: Result<(usize, Range<usize>, &'static str), usize>,
        }
        // Digits after optional blanks: the position before the blanks, the span
        // of the digits.
        let rule = (position(), many0(' '), spanned(many0('0'..='9')), Eof);
        let cases = [
            Case { input: "12", want: Ok((10, 10..12, "")) },
            Case { input: "  7", want: Ok((10, 12..13, "")) },
            // An empty match: an empty range where it stood.
            Case { input: " ", want: Ok((10, 11..11, "")) },
            Case { input: " 1x", want: Err(12) },
        ];
        for case in cases {
            let mut input = case.input;
            let mut index = 10;
            let got = rule
                .parse_at(&mut input, &mut index)
                .map(|(at, _, (_, span), ())| (at, span, input))
                .map_err(|err| err.index());
            assert_eq!(got, case.want, "for {:?}", case.input);
        }
    }

    #[test]
    fn spanned_is_named_and_fails_as_its_rule() {
        let rule = spanned(named("Digit", '0'..='9'));
        assert_eq!(rule.name(), Some("Digit"));
        assert_eq!(position().name(), None);
        let err = rule.parse("x").unwrap_err();
        assert_eq!(err.to_string(), "at 0: expected '0'..='9', found 'x'");
    }
}
