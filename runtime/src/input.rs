//! What rules need to know about an input type beyond moving a cursor through it,
//! and the end-of-input rule that works on every such type.

use crate::errors::{self, Expected, Found};
use crate::parse_error::ParseError;
use crate::rule::{NamedRule, Rule};
use crate::stack;
use crate::tracker;

/// An input type whose length can be measured and which can be split, in the units
/// that positions count: bytes for `str`, elements for slices.
///
/// Most rules do not need it; [`Eof`], [`recognize`](crate::recognize) and
/// [`Rule::parse`] do.
///
/// ```
/// use lor_vex::errors::Found;
/// use lor_vex::Input;
///
/// let text = "é!";
/// assert_eq!(text.len_units(), 3);
/// assert_eq!(text.split_units(2), Some(("é", "!")));
/// assert_eq!(text.split_units(1), None, "inside a character");
/// assert_eq!(text.found(), Found::Char('é'));
/// assert_eq!([1, 2][..].found(), Found::Token);
/// assert_eq!([1, 2][..].found_at(7), Found::TokenAt(7));
/// ```
pub trait Input {
    /// The length, in the units of positions.
    fn len_units(&self) -> usize;

    /// The first `at` units and the rest, or `None` when the input cannot be split
    /// there (past its end, or for `str` inside a character).
    fn split_units(&self, at: usize) -> Option<(&Self, &Self)>;

    /// What the input starts with, for error messages.
    fn found(&self) -> Found;

    /// What the input starts with, for error messages, where the input starts at
    /// position `index` of the whole input: for slices, the token at `index`.
    #[inline]
    fn found_at(&self, index: usize) -> Found {
        let _ = index;
        self.found()
    }

    /// The part of the input before `rest`, where `rest` is what a rule left of
    /// it: the first `len_units() - rest.len_units()` units, or `None` when
    /// that is no place to split the input ([`split_units`](Input::split_units))
    /// or `rest` is longer. What [`recognize`](crate::recognize) yields.
    #[doc(hidden)]
    #[inline]
    fn head_before(&self, rest: &Self) -> Option<&Self> {
        let consumed = self.len_units().checked_sub(rest.len_units())?;
        self.split_units(consumed).map(|(head, _)| head)
    }
}

impl Input for str {
    #[inline]
    fn len_units(&self) -> usize {
        self.len()
    }

    #[inline]
    fn split_units(&self, at: usize) -> Option<(&str, &str)> {
        self.split_at_checked(at)
    }

    #[inline]
    fn found(&self) -> Found {
        match self.chars().next() {
            Some(c) => Found::Char(c),
            None => Found::End,
        }
    }

    /// Where `rest` is the end of this text's own bytes, as every rule that keeps
    /// the cursor contract leaves it, its start is a character boundary (the
    /// first byte of a text never continues a character), and the code that
    /// moved the cursor there usually lets the compiler see so: the head is
    /// taken without looking at the bytes. Any other `rest` is measured by its
    /// length, as on other input.
    #[inline]
    fn head_before(&self, rest: &str) -> Option<&str> {
        let consumed = self.len().wrapping_sub(rest.len());
        if rest.len() <= self.len() && std::ptr::eq(rest.as_ptr(), self.as_ptr().wrapping_add(consumed)) {
            // SAFETY: `rest` is the last `rest.len()` bytes of this text, a `str`
            // of its own, so it starts at a boundary of this text: at its end,
            // or at a byte that starts a character.
            return Some(unsafe { self.get_unchecked(..consumed) });
        }
        head_measured(self, rest)
    }
}

/// [`Input::head_before`] of a text where `rest` is not its end: by lengths.
#[cold]
#[inline(never)]
fn head_measured<'text>(text: &'text str, rest: &str) -> Option<&'text str> {
    let consumed = text.len().checked_sub(rest.len())?;
    text.split_at_checked(consumed).map(|(head, _)| head)
}

impl<T> Input for [T] {
    #[inline]
    fn len_units(&self) -> usize {
        self.len()
    }

    #[inline]
    fn split_units(&self, at: usize) -> Option<(&[T], &[T])> {
        self.split_at_checked(at)
    }

    #[inline]
    fn found(&self) -> Found {
        match self.first() {
            None => Found::End,
            Some(first) => errors::as_byte(first).map_or(Found::Token, Found::Byte),
        }
    }

    #[inline]
    fn found_at(&self, index: usize) -> Found {
        match self.first() {
            None => Found::End,
            Some(first) => errors::as_byte(first).map_or(Found::TokenAt(index), Found::Byte),
        }
    }
}

/// Matches the end of the input and consumes nothing; yields `()`.
///
/// Fails with [`Mismatch`](crate::errors::Mismatch) (expected end of input) when
/// input is left.
///
/// ```
/// use lor_vex::{Eof, Rule};
///
/// assert!(Eof.parse("").is_ok());
/// let err = Eof.parse_prefix("x").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected end of input, found 'x'");
/// assert!(Eof.parse(&[0u8; 0][..]).is_ok());
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct Eof;

impl NamedRule for Eof {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, T: Input + ?Sized> Rule<'input, T> for Eof {
    type Output = ();

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let here = stack::here();
        if here.fast() {
            // A bare pass with room on the stack (see `stack`).
            if input.len_units() == 0 {
                return Ok(());
            }
            return Err(ParseError::bare(*index));
        }
        eof_full(here, *input, *index)
    }
}

/// [`Eof`] off the fast path: checks the stack, records a failure and builds its
/// error.
#[inline(never)]
fn eof_full<T: Input + ?Sized>(here: stack::Here, input: &T, index: usize) -> Result<(), ParseError> {
    here.check(index)?;
    if input.len_units() == 0 {
        tracker::moved_to(index);
        return Ok(());
    }
    Err(ParseError::mismatch(Expected::End, input.found_at(index), index))
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::Mismatch;

    #[test]
    fn the_head_before_a_rest_is_measured_by_its_length() {
        let text = "aé!x";
        let other = String::from("zz!x");
        // (rest, head): the text's own ends, then other text of the same
        // lengths, which is measured as the text's own would be.
        let cases: [(&str, Option<&str>); 8] = [
            (&text[3..], Some("aé")),
            (&text[text.len()..], Some(text)),
            (text, Some("")),
            (&other[2..], Some("aé")),
            (&other[4..], Some(text)),
            (&other[..1], Some("aé!")),
            (&other[1..], None),
            ("longer than the text", None),
        ];
        for (rest, head) in cases {
            assert_eq!(text.head_before(rest), head, "before {rest:?}");
        }
        let tokens = [1, 2, 3];
        assert_eq!(tokens[..].head_before(&tokens[1..]), Some(&tokens[..1]));
        assert_eq!(tokens[..].head_before(&[7, 8, 9, 9][..]), None);
    }

    #[test]
    fn eof_consumes_nothing_and_reports_what_is_left() {
        struct Case {
            input: &'static str,
            found: Option<Found>,
        }
        let cases = [
            Case { input: "", found: None },
            Case { input: "a", found: Some(Found::Char('a')) },
            Case { input: "\u{1F600}x", found: Some(Found::Char('\u{1F600}')) },
        ];
        for case in cases {
            let mut input = case.input;
            let mut index = 4;
            let result = Eof.parse_at(&mut input, &mut index);
            match case.found {
                None => assert!(result.is_ok(), "for {:?}", case.input),
                Some(found) => {
                    let err = result.unwrap_err();
                    assert_eq!(err.index(), 4, "for {:?}", case.input);
                    let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
                    assert_eq!(cause.found, found, "for {:?}", case.input);
                }
            }
            assert_eq!((input, index), (case.input, 4), "for {:?}", case.input);
        }
    }
}
