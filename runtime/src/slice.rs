//! Primitive rules over slices of tokens (`[T]` input).
//!
//! Positions in a slice are element indices. Tokens need not be printable, so
//! errors say "a matching token" unless a rule is given a description, and
//! "found a token" unless they are shown with the tokens
//! ([`ParseError::display_tokens`](crate::ParseError::display_tokens)); the
//! rules here report where the token they found is, for that.

use std::fmt;
use std::ops::RangeInclusive;

use crate::errors::{self, ByteLiteral, Expected, Found};
use crate::input::Input;
use crate::parse_error::ParseError;
use crate::rule::{NamedRule, Rule};
use crate::stack;
use crate::state;
use crate::tracker;

/// Takes the first token of the input when `accept` says yes; otherwise the error
/// expects what `expected` gives.
#[inline(always)]
fn take_token<'input, T>(
    input: &mut &'input [T],
    index: &mut usize,
    expected: impl FnOnce() -> Expected,
    accept: impl FnOnce(&T) -> bool,
) -> Result<&'input T, ParseError> {
    stack::check(*index)?;
    match input.split_first() {
        Some((first, rest)) if accept(first) => {
            *input = rest;
            *index += 1;
            tracker::moved_to(*index);
            Ok(first)
        }
        _ if state::bare() => Err(ParseError::bare(*index)),
        found => Err(token_mismatch(expected(), found.map(|(first, _)| first), *index)),
    }
}

/// The error of a token rule at `index`, where the input holds `found` (none at
/// its end).
#[cold]
#[inline(never)]
fn token_mismatch<T>(expected: Expected, found: Option<&T>, index: usize) -> ParseError {
    ParseError::mismatch(expected, found.map_or(Found::End, |token| found_token(token, index)), index)
}

/// What an error says it found: the byte itself in bytes, else where the token is.
#[inline]
fn found_token<T>(token: &T, index: usize) -> Found {
    errors::as_byte(token).map_or(Found::TokenAt(index), Found::Byte)
}

/// What a rule that matches tokens equal to its value expected: the value
/// itself where it is a byte, unless the rule was described.
#[inline]
fn expected_value<V>(value: &V, expected: Expected) -> Expected {
    match (expected, errors::as_byte(value)) {
        (Expected::Token, Some(byte)) => Expected::Byte(byte),
        _ => expected,
    }
}

/// Matches one token equal to a value and yields a reference to it; made by
/// [`token`].
///
/// ```
/// use lor_vex::{token, Rule, Tok};
///
/// let zero: Tok<i32> = token(0);
/// assert_eq!(zero.parse(&[0][..]).unwrap(), &0);
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub struct Tok<V> {
    value: V,
    expected: Expected,
}

/// A rule that matches one token equal to `value` (by `T: PartialEq<V>`).
///
/// ```
/// use lor_vex::{token, Rule};
///
/// #[derive(Debug, PartialEq)]
/// enum Tok { Num(i64), Plus }
///
/// let input = [Tok::Plus, Tok::Num(1)];
/// assert_eq!(token(Tok::Plus).parse_prefix(&input[..]).unwrap().0, &Tok::Plus);
/// let err = token(Tok::Plus).parse(&input[1..]).unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected a matching token, found a token");
/// // Shown with the tokens, and with a description of what was expected:
/// let err = token(Tok::Plus).describe("`+`").parse(&input[1..]).unwrap_err();
/// assert_eq!(err.display_tokens(&input[1..]).to_string(), "at 0: expected `+`, found Num(1)");
/// ```
pub fn token<V>(value: V) -> Tok<V> {
    Tok { value, expected: Expected::Token }
}

impl<V> Tok<V> {
    /// The same rule, whose errors say that it expected `what`.
    ///
    /// ```
    /// use lor_vex::{token, Rule};
    ///
    /// let comma = token(b',').describe("','");
    /// let err = comma.parse(&b";"[..]).unwrap_err();
    /// assert_eq!(err.to_string(), "at 0: expected ',', found b';'");
    /// ```
    pub fn describe(self, what: &'static str) -> Tok<V> {
        Tok { expected: Expected::Class(what), ..self }
    }
}

impl<V> NamedRule for Tok<V> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, T: PartialEq<V> + 'input, V> Rule<'input, [T]> for Tok<V> {
    type Output = &'input T;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [T],
        index: &'index mut usize,
    ) -> Result<&'input T, ParseError>
    where
        'input: 'this,
    {
        take_token(input, index, || expected_value(&self.value, self.expected), |t| *t == self.value)
    }
}

/// Matches one token for which a test holds and yields a reference to it; made by
/// [`token_if`].
///
/// ```
/// use lor_vex::{token_if, Rule, TokenIf};
///
/// let upper: TokenIf<fn(&char) -> bool> = token_if(char::is_ascii_uppercase);
/// assert_eq!(upper.parse(&['Q'][..]).unwrap(), &'Q');
/// ```
#[derive(Clone, Copy)]
pub struct TokenIf<F> {
    test: F,
    expected: Expected,
}

/// A rule that matches one token for which `test` returns true.
///
/// ```
/// use lor_vex::{token_if, Rule};
///
/// #[derive(Debug, PartialEq)]
/// enum Tok { Num(i64), Plus }
///
/// let number = token_if(|t: &Tok| matches!(t, Tok::Num(_))).describe("a number");
/// assert_eq!(number.parse(&[Tok::Num(7)][..]).unwrap(), &Tok::Num(7));
/// let err = number.parse(&[Tok::Plus][..]).unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected a number, found a token");
/// ```
pub fn token_if<T, F: Fn(&T) -> bool>(test: F) -> TokenIf<F> {
    TokenIf { test, expected: Expected::Token }
}

impl<F> TokenIf<F> {
    /// The same rule, whose errors say that it expected `what`.
    ///
    /// ```
    /// use lor_vex::{token_if, Rule};
    ///
    /// let even = token_if(|n: &u32| n % 2 == 0).describe("an even number");
    /// assert_eq!(even.parse(&[3][..]).unwrap_err().to_string(), "at 0: expected an even number, found a token");
    /// ```
    pub fn describe(self, what: &'static str) -> TokenIf<F> {
        TokenIf { expected: Expected::Class(what), ..self }
    }
}

impl<F> fmt::Debug for TokenIf<F> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("TokenIf").field("expected", &self.expected).finish_non_exhaustive()
    }
}

impl<F> NamedRule for TokenIf<F> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, T: 'input, F: Fn(&T) -> bool> Rule<'input, [T]> for TokenIf<F> {
    type Output = &'input T;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [T],
        index: &'index mut usize,
    ) -> Result<&'input T, ParseError>
    where
        'input: 'this,
    {
        take_token(input, index, || self.expected, &self.test)
    }
}

/// Matches any one token and yields a reference to it; fails only at the end of
/// the input.
///
/// ```
/// use lor_vex::{AnyToken, Rule};
///
/// assert_eq!(AnyToken.parse(&[9][..]).unwrap(), &9);
/// let err = AnyToken.parse(&[0u8; 0][..]).unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected any token, found end of input");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct AnyToken;

impl NamedRule for AnyToken {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, T: 'input> Rule<'input, [T]> for AnyToken {
    type Output = &'input T;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [T],
        index: &'index mut usize,
    ) -> Result<&'input T, ParseError>
    where
        'input: 'this,
    {
        take_token(input, index, || Expected::AnyToken, |_| true)
    }
}

/// An inclusive range matches one token in it and yields a reference to it.
///
/// ```
/// use lor_vex::Rule;
///
/// assert_eq!((b'0'..=b'9').parse(&b"7"[..]).unwrap(), &b'7');
/// assert!((b'0'..=b'9').parse(&b"a"[..]).is_err());
/// ```
impl<'input, T: PartialOrd + 'input> Rule<'input, [T]> for RangeInclusive<T> {
    type Output = &'input T;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [T],
        index: &'index mut usize,
    ) -> Result<&'input T, ParseError>
    where
        'input: 'this,
    {
        let expected = || match (errors::as_byte(self.start()), errors::as_byte(self.end())) {
            (Some(start), Some(end)) => Expected::ByteRange(start, end),
            _ => Expected::Token,
        };
        take_token(input, index, expected, |t| self.contains(t))
    }
}

/// Matches the tokens of `sequence` in order and yields the matched part of the
/// input; on a mismatch the error is at the sequence's start.
#[inline]
fn take_tokens<'input, T: PartialEq>(
    input: &mut &'input [T],
    index: &mut usize,
    sequence: &[T],
) -> Result<&'input [T], ParseError> {
    stack::check(*index)?;
    match input.split_at_checked(sequence.len()) {
        Some((head, rest)) if head == sequence => {
            *input = rest;
            *index += sequence.len();
            tracker::moved_to(*index);
            Ok(head)
        }
        // As for a text literal, the error names the first token that differs
        // (or the end of the input); other failures at the same position see the
        // token at the start.
        _ if state::bare() => Err(ParseError::bare(*index)),
        _ => {
            let differs = input.iter().zip(sequence).position(|(got, want)| got != want);
            let found = differs.map_or(Found::End, |at| found_token(&input[at], *index + at));
            let expected =
                errors::as_bytes(sequence).map_or(Expected::Token, |bytes| Expected::Bytes(ByteLiteral::new(bytes)));
            Err(ParseError::recorded_mismatch(expected, input.found_at(*index), found, *index))
        }
    }
}

impl<T> NamedRule for [T] {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

/// A slice of tokens matches the same tokens in order and yields the matched part
/// of the input (`&[...]` and byte strings are rules through the reference).
///
/// ```
/// use lor_vex::Rule;
///
/// let keyword: &[u8] = b"fn";
/// assert_eq!(keyword.parse_prefix(&b"fn x"[..]).unwrap().0, b"fn");
/// assert!(keyword.parse(&b"fx"[..]).is_err());
/// ```
impl<'input, T: PartialEq + 'input> Rule<'input, [T]> for [T] {
    type Output = &'input [T];

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [T],
        index: &'index mut usize,
    ) -> Result<&'input [T], ParseError>
    where
        'input: 'this,
    {
        take_tokens(input, index, self)
    }
}

impl<T, const N: usize> NamedRule for [T; N] {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

/// An array of tokens matches the same tokens in order, like a slice.
///
/// ```
/// use lor_vex::Rule;
///
/// let arrow = [b'-', b'>'];
/// assert_eq!(arrow.parse(&b"->"[..]).unwrap(), b"->");
/// assert_eq!(b"->".parse(&b"->"[..]).unwrap(), b"->");
/// ```
impl<'input, T: PartialEq + 'input, const N: usize> Rule<'input, [T]> for [T; N] {
    type Output = &'input [T];

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [T],
        index: &'index mut usize,
    ) -> Result<&'input [T], ParseError>
    where
        'input: 'this,
    {
        take_tokens(input, index, self)
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::Mismatch;

    #[derive(Debug, Clone, Copy, PartialEq, PartialOrd)]
    enum Tk {
        Num(i32),
        Plus,
        Minus,
    }

    /// Runs `rule` on `input` from position 3 and checks the output (as the index
    /// of the token it references in `input`) or the found part of the error.
    fn check_token_rule<R>(rule: &R, input: &[Tk], want: Result<usize, Found>, expected: Expected)
    where
        R: for<'a> Rule<'a, [Tk], Output = &'a Tk>,
    {
        let mut rest = input;
        let mut index = 3;
        match (rule.parse_at(&mut rest, &mut index), want) {
            (Ok(tok), Ok(at)) => {
                assert!(std::ptr::eq(tok, &input[at]), "for {input:?}: yields the input's token");
                assert_eq!((rest, index), (&input[at + 1..], 4), "for {input:?}");
            }
            (Err(err), Err(found)) => {
                assert_eq!(err.index(), 3, "for {input:?}");
                let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
                assert_eq!(*cause, Mismatch { expected, found }, "for {input:?}");
            }
            (got, want) => panic!("for {input:?}: got {got:?}, want {want:?}"),
        }
    }

    #[test]
    fn single_token_rules() {
        struct Case {
            input: &'static [Tk],
            want: Result<usize, Found>,
        }
        let plus = [
            Case { input: &[Tk::Plus, Tk::Minus], want: Ok(0) },
            Case { input: &[Tk::Minus], want: Err(Found::TokenAt(3)) },
            Case { input: &[], want: Err(Found::End) },
        ];
        for case in &plus {
            check_token_rule(&token(Tk::Plus), case.input, case.want, Expected::Token);
        }

        let number = token_if(|t: &Tk| matches!(t, Tk::Num(_))).describe("a number");
        let numbers = [
            Case { input: &[Tk::Num(4)], want: Ok(0) },
            Case { input: &[Tk::Plus, Tk::Num(4)], want: Err(Found::TokenAt(3)) },
            Case { input: &[], want: Err(Found::End) },
        ];
        for case in &numbers {
            check_token_rule(&number, case.input, case.want, Expected::Class("a number"));
        }

        let any = [Case { input: &[Tk::Minus, Tk::Plus], want: Ok(0) }, Case { input: &[], want: Err(Found::End) }];
        for case in &any {
            check_token_rule(&AnyToken, case.input, case.want, Expected::AnyToken);
        }

        let range = Tk::Num(0)..=Tk::Num(9);
        let in_range = [
            Case { input: &[Tk::Num(0)], want: Ok(0) },
            Case { input: &[Tk::Num(9)], want: Ok(0) },
            Case { input: &[Tk::Num(10)], want: Err(Found::TokenAt(3)) },
            Case { input: &[Tk::Num(-1)], want: Err(Found::TokenAt(3)) },
            Case { input: &[Tk::Plus], want: Err(Found::TokenAt(3)) },
        ];
        for case in &in_range {
            check_token_rule(&range, case.input, case.want, Expected::Token);
        }
    }

    #[test]
    fn token_compares_across_types() {
        // A token type may compare equal to a plainer value.
        #[derive(Debug)]
        struct Spanned {
            text: &'static str,
        }
        impl PartialEq<&str> for Spanned {
            fn eq(&self, other: &&str) -> bool {
                self.text == *other
            }
        }
        let input = [Spanned { text: "let" }];
        let (tok, rest, index) = token("let").parse_prefix(&input[..]).unwrap();
        assert_eq!((tok.text, rest.len(), index), ("let", 0, 1));
    }

    #[test]
    fn sequences_match_whole_runs() {
        struct Case {
            input: &'static [u8],
            want: Result<usize, Found>,
        }
        let cases = [
            Case { input: b"abc", want: Ok(2) },
            Case { input: b"ab", want: Ok(2) },
            // The token found is the first that differs, as for a text literal;
            // bytes are named by their value.
            Case { input: b"ax", want: Err(Found::Byte(b'x')) },
            Case { input: b"axb", want: Err(Found::Byte(b'x')) },
            Case { input: b"a", want: Err(Found::End) },
            Case { input: b"x", want: Err(Found::Byte(b'x')) },
            Case { input: b"", want: Err(Found::End) },
        ];
        let as_array = *b"ab";
        let as_slice: &[u8] = b"ab";
        for case in cases {
            let results = [as_array.parse_prefix(case.input), as_slice.parse_prefix(case.input)];
            for result in results {
                match (result, case.want) {
                    (Ok((matched, rest, index)), Ok(len)) => {
                        assert_eq!(matched, b"ab", "for {:?}", case.input);
                        assert_eq!((rest, index), (&case.input[len..], len), "for {:?}", case.input);
                    }
                    (Err(err), Err(found)) => {
                        assert_eq!(err.index(), 0, "for {:?}", case.input);
                        let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
                        assert_eq!(cause.found, found, "for {:?}", case.input);
                    }
                    (got, want) => panic!("for {:?}: got {got:?}, want {want:?}", case.input),
                }
            }
        }
    }
    crate::define! {
        grammar Bin<[u8]> {
            pub Kw -> &'input [u8] = b"fn";
            pub Digit -> &'input u8 = b'0'..=b'9';
            First -> &'input u8 = b'1'..=b'9';
            Number -> (&'input u8, Vec<&'input u8>) = First, crate::many0(Digit);
            pub Marker -> &'input u8 = crate::token(b'\xff');
            pub Item -> () = _ Kw : _ Number : _ Digit : _ Marker;
            pub Pair -> () = _ Number, _ crate::token(b','), _ Number, _ crate::Eof;
        }
    }

    #[test]
    fn byte_grammars_name_bytes_as_rust_writes_them() {
        struct Case {
            rule: fn(&[u8]) -> ParseError,
            input: &'static [u8],
            want: &'static str,
        }
        let cases = [
            Case {
                rule: |input| Bin::Kw.parse(input).unwrap_err(),
                input: b"ab",
                want: "at 0: expected b\"fn\", found b'a' (in Kw)",
            },
            Case {
                rule: |input| Bin::Kw.parse(input).unwrap_err(),
                input: b"fx",
                want: "at 0: expected b\"fn\", found b'x' (in Kw)",
            },
            Case {
                rule: |input| Bin::Kw.parse(input).unwrap_err(),
                input: b"f",
                want: "at 0: expected b\"fn\", found end of input (in Kw)",
            },
            Case {
                rule: |input| Bin::Digit.parse(input).unwrap_err(),
                input: b"a",
                want: "at 0: expected b'0'..=b'9', found b'a' (in Digit)",
            },
            Case {
                rule: |input| Bin::Digit.parse(input).unwrap_err(),
                input: b"\n",
                want: "at 0: expected b'0'..=b'9', found b'\\n' (in Digit)",
            },
            Case {
                rule: |input| Bin::Marker.parse(input).unwrap_err(),
                input: b"\x00",
                want: "at 0: expected b'\\xff', found b'\\0' (in Marker)",
            },
            // In a list of several; ranges that another covers are left out.
            Case {
                rule: |input| Bin::Item.parse(input).unwrap_err(),
                input: b"\x80",
                want: "at 0: expected one of b\"fn\", b'0'..=b'9', b'\\xff', found b'\\x80'",
            },
            Case {
                rule: |input| Bin::Pair.parse(input).unwrap_err(),
                input: b"12;3",
                want: "at 2: expected one of b'0'..=b'9', b',', found b';' (in Pair)",
            },
        ];
        for case in cases {
            assert_eq!((case.rule)(case.input).to_string(), case.want, "{:?}", case.input);
        }
        // Tokens of other types are tokens still.
        let err = token(7i8).parse(&[1i8][..]).unwrap_err();
        assert_eq!(err.to_string(), "at 0: expected a matching token, found a token");
    }
}
