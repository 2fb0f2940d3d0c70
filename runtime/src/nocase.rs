//! [`nocase`]: a literal matched without regard to ASCII case, in text and in
//! bytes.

use crate::errors::{Expected, Found};
use crate::input::Input;
use crate::parse_error::ParseError;
use crate::rule::{NamedRule, Rule};
use crate::stack;
use crate::tracker;

/// Matches a literal in any ASCII case and yields the matched input; made by
/// [`nocase`].
///
/// ```
/// use lor_vex::{nocase, NoCase, Rule};
///
/// let select: NoCase = nocase("select");
/// assert_eq!(select.parse("SeLeCt").unwrap(), "SeLeCt");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub struct NoCase {
    literal: &'static str,
}

/// A rule that matches `literal` with any ASCII letter of it in either case, and
/// yields the part of the input it matched, as it is written there: `"SELECT"`,
/// `"select"` and `"Select"` all match `nocase("select")`. Characters other than
/// ASCII letters must be the same, so `nocase("straße")` matches `"STRAße"` but
/// not `"STRASSE"`.
///
/// On text it yields a `&'input str`, on bytes (`[u8]` input) a `&'input [u8]`.
/// On a mismatch the error is at the literal's start and names the first input
/// character (or byte) that differs, as a literal's does; it expects
/// `"select" (any case)`.
///
/// ```
/// use lor_vex::{nocase, Rule};
///
/// lor_vex::define! {
///     grammar Sql<str> {
///         Ws -> () = _ lor_vex::quiet(lor_vex::many1(' '));
///         Name -> &'input str = lor_vex::recognize(lor_vex::many1('a'..='z'));
///         pub Select -> &'input str
///             = _ lor_vex::nocase("select"), _ Ws, Name, _ Ws, _ lor_vex::nocase("from"), _ Ws, _ Name;
///     }
/// }
///
/// assert_eq!(Sql::Select.parse("SELECT name FROM users").unwrap(), "name");
/// assert_eq!(Sql::Select.parse("select name From users").unwrap(), "name");
/// let err = Sql::Select.parse("select name form users").unwrap_err();
/// assert_eq!(err.to_string(), "at 12: expected \"from\" (any case), found 'o' (in Select)");
///
/// // On bytes.
/// assert_eq!(nocase("GET").parse(&b"get"[..]).unwrap(), b"get");
/// ```
pub fn nocase(literal: &'static str) -> NoCase {
    NoCase { literal }
}

impl NamedRule for NoCase {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for NoCase {
    type Output = &'input str;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<&'input str, ParseError>
    where
        'input: 'this,
    {
        let here = stack::here();
        if !here.fast() {
            return text_full(here, input, index, self.literal);
        }
        // A bare pass with room on the stack: no end mark, a bare error.
        match text_prefix(input, self.literal) {
            Some((head, rest)) => {
                *input = rest;
                *index += head.len();
                Ok(head)
            }
            None => Err(ParseError::bare(*index)),
        }
    }
}

/// The part of `input` that matches `literal` in any ASCII case, and the rest.
#[inline]
fn text_prefix<'input>(input: &'input str, literal: &str) -> Option<(&'input str, &'input str)> {
    let len = literal.len();
    if !input.as_bytes().get(..len).is_some_and(|head| head.eq_ignore_ascii_case(literal.as_bytes())) {
        return None;
    }
    // The bytes that match are those of the literal but for the case of ASCII
    // letters, so they end with a whole character: the split succeeds.
    input.split_at_checked(len)
}

/// [`NoCase`] on text off the fast path: checks the stack, records a failure
/// and builds its error.
#[inline(never)]
fn text_full<'input>(
    here: stack::Here,
    input: &mut &'input str,
    index: &mut usize,
    literal: &'static str,
) -> Result<&'input str, ParseError> {
    here.check(*index)?;
    match text_prefix(input, literal) {
        Some((head, rest)) => {
            *input = rest;
            *index += head.len();
            tracker::moved_to(*index);
            Ok(head)
        }
        None => Err(text_mismatch(input, *index, literal)),
    }
}

/// The error of `nocase(literal)` where the text does not start with it.
#[cold]
#[inline(never)]
fn text_mismatch(input: &str, index: usize, literal: &'static str) -> ParseError {
    let found = input
        .chars()
        .zip(literal.chars())
        .find(|(got, want)| !got.eq_ignore_ascii_case(want))
        .map_or(Found::End, |(got, _)| Found::Char(got));
    ParseError::recorded_mismatch(Expected::NoCase(literal), input.found(), found, index)
}

impl<'input> Rule<'input, [u8]> for NoCase {
    type Output = &'input [u8];

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [u8],
        index: &'index mut usize,
    ) -> Result<&'input [u8], ParseError>
    where
        'input: 'this,
    {
        let here = stack::here();
        if !here.fast() {
            return bytes_full(here, input, index, self.literal);
        }
        match bytes_prefix(input, self.literal) {
            Some((head, rest)) => {
                *input = rest;
                *index += head.len();
                Ok(head)
            }
            None => Err(ParseError::bare(*index)),
        }
    }
}

/// The part of `input` that matches `literal` in any ASCII case, and the rest.
#[inline]
fn bytes_prefix<'input>(input: &'input [u8], literal: &str) -> Option<(&'input [u8], &'input [u8])> {
    input.split_at_checked(literal.len()).filter(|(head, _)| head.eq_ignore_ascii_case(literal.as_bytes()))
}

/// [`NoCase`] on bytes off the fast path: checks the stack, records a failure
/// and builds its error.
#[inline(never)]
fn bytes_full<'input>(
    here: stack::Here,
    input: &mut &'input [u8],
    index: &mut usize,
    literal: &'static str,
) -> Result<&'input [u8], ParseError> {
    here.check(*index)?;
    match bytes_prefix(input, literal) {
        Some((head, rest)) => {
            *input = rest;
            *index += head.len();
            tracker::moved_to(*index);
            Ok(head)
        }
        None => Err(bytes_mismatch(input, *index, literal)),
    }
}

/// The error of `nocase(literal)` where the bytes do not start with it.
#[cold]
#[inline(never)]
fn bytes_mismatch(input: &[u8], index: usize, literal: &'static str) -> ParseError {
    let differs = input.iter().zip(literal.as_bytes()).position(|(got, want)| !got.eq_ignore_ascii_case(want));
    let found = differs.map_or(Found::End, |at| Found::Byte(input[at]));
    ParseError::recorded_mismatch(Expected::NoCase(literal), input.found_at(index), found, index)
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::Mismatch;

    #[test]
    fn nocase_folds_ascii_letters_only() {
        struct Case {
            literal: &'static str,
            input: &'static str,
            want: Result<&'static str, Found>,
        }
        let cases = [
            Case { literal: "select", input: "SELECT *", want: Ok("SELECT") },
            Case { literal: "Select", input: "sElEcT", want: Ok("sElEcT") },
            Case { literal: "a-1", input: "A-1", want: Ok("A-1") },
            Case { literal: "", input: "x", want: Ok("") },
            Case { literal: "select", input: "selec", want: Err(Found::End) },
            Case { literal: "select", input: "SELEKT", want: Err(Found::Char('K')) },
            // Not letters: '[' and '{' differ only by the bit that tells the case
            // of a letter.
            Case { literal: "a[b", input: "A{b", want: Err(Found::Char('{')) },
            // Other characters match only themselves, in their own case.
            Case { literal: "straße", input: "STRAße!", want: Ok("STRAße") },
            Case { literal: "straße", input: "STRASSE", want: Err(Found::Char('S')) },
            Case { literal: "é", input: "É", want: Err(Found::Char('É')) },
            // The literal's length ends inside the input's 'é': no match, no panic.
            Case { literal: "ab", input: "aé", want: Err(Found::Char('é')) },
        ];
        for case in cases {
            let rule = nocase(case.literal);
            let mut input = case.input;
            let mut index = 4;
            match (rule.parse_at(&mut input, &mut index), case.want) {
                (Ok(matched), Ok(want)) => {
                    assert_eq!(matched, want, "{:?} on {:?}", case.literal, case.input);
                    assert_eq!((input, index), (&case.input[want.len()..], 4 + want.len()), "{:?}", case.literal);
                }
                (Err(err), Err(found)) => {
                    assert_eq!(err.index(), 4, "{:?} on {:?}", case.literal, case.input);
                    let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
                    let want = Mismatch { expected: Expected::NoCase(case.literal), found };
                    assert_eq!(*cause, want, "{:?} on {:?}", case.literal, case.input);
                }
                (got, want) => panic!("{:?} on {:?}: got {got:?}, want {want:?}", case.literal, case.input),
            }
        }
    }

    #[test]
    fn nocase_on_bytes_names_the_byte_that_differs() {
        struct Case {
            input: &'static [u8],
            want: Result<&'static [u8], Found>,
        }
        let cases = [
            Case { input: b"Get /", want: Ok(b"Get") },
            Case { input: b"GEX", want: Err(Found::Byte(b'X')) },
            Case { input: b"ge", want: Err(Found::End) },
            Case { input: b"\xc7ET", want: Err(Found::Byte(0xc7)) },
        ];
        for case in cases {
            let result = nocase("GET").parse_prefix(case.input);
            match (result, case.want) {
                (Ok((matched, _, index)), Ok(want)) => assert_eq!((matched, index), (want, 3), "for {:?}", case.input),
                (Err(err), Err(found)) => {
                    let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
                    assert_eq!(cause.found, found, "for {:?}", case.input);
                }
                (got, want) => panic!("for {:?}: got {got:?}, want {want:?}", case.input),
            }
        }
    }
}
