//! Primitive rules over text (`str` input).
//!
//! Positions in text are byte offsets. The rules here only ever split the input
//! after a whole character, so the remaining input and every output stay valid
//! `str` slices; nothing here slices at an arbitrary byte.

use std::fmt;
use std::ops::RangeInclusive;

use crate::errors::{Expected, Found};
use crate::parse_error::ParseError;
use crate::rule::{NamedRule, Rule};
use crate::stack;
use crate::state;
use crate::tracker;

/// The first character of `input` and its length in bytes. An ASCII character is
/// taken without decoding; a wider one is decoded out of line, by a function that
/// gets the input by value, so that a loop around this one can keep its cursor in
/// registers.
#[cfg_attr(debug_assertions, inline)]
#[cfg_attr(not(debug_assertions), inline(always))]
fn first_char(input: &str) -> Option<(char, usize)> {
    match input.as_bytes().first() {
        Some(&byte) if byte.is_ascii() => Some((char::from(byte), 1)),
        Some(_) => {
            let c = first_wide_char(input);
            Some((c, c.len_utf8()))
        }
        None => None,
    }
}

/// The first character of `input`, which starts with a character of more than
/// one byte.
#[cold]
#[inline(never)]
fn first_wide_char(input: &str) -> char {
    match input.chars().next() {
        Some(c) => c,
        None => unreachable!("the input is not empty"),
    }
}

/// Moves the cursor `len` bytes on.
///
/// # Safety
///
/// `len` must be a character boundary of `*input`.
#[cfg_attr(debug_assertions, inline)]
#[cfg_attr(not(debug_assertions), inline(always))]
unsafe fn advance(input: &mut &str, index: &mut usize, len: usize) {
    // SAFETY: as the caller promises.
    *input = unsafe { input.get_unchecked(len..) };
    *index += len;
}

/// A run of the characters that `accept` takes at the start of `input`, which is
/// at `index`, at most `max` of them, for [`Rule::run_at`]: how many, the input
/// after them and their length in bytes; the characters are pushed onto
/// `outputs` when given; `expected` is what the primitive expects, for the
/// failure that ends the run. On the fast path (see [`stack`]), and off it
/// where the stack has room and the run has its `min` (see [`Rule::run_at`]);
/// `None` elsewhere.
#[inline(always)]
fn run_of<'input>(
    input: &'input str,
    index: usize,
    min: usize,
    max: usize,
    outputs: Option<&mut Vec<char>>,
    expected: impl Fn() -> Expected,
    accept: impl Fn(char) -> bool,
) -> Option<(usize, &'input str, usize)> {
    let here = stack::here();
    let (at, count) = if here.fast() {
        run_lengths(input, max, &accept)
    } else {
        if !here.room() {
            return None;
        }
        // A loop of its own (a closure of its own), so that the fast path's
        // is not shared with this one and does not test which one it is on.
        let (at, count) = run_lengths(input, max, &|c| accept(c));
        if count < min {
            // The repetition's own loop makes the error of the attempt that
            // fails, which it returns.
            return None;
        }
        if count < max && state::recording() {
            // The attempt that ends the run, which fails there and records
            // its failure; the repetition drops its error unread. Where
            // nothing is recorded, it would do nothing else.
            // SAFETY: a run ends after a whole character.
            drop(mismatch_here(unsafe { input.get_unchecked(at..) }, index + at, expected));
        }
        if max > 0 {
            // Where the last match left the cursor, or where the failed
            // attempt after it gave the input back to.
            tracker::moved_to(index + at);
        }
        (at, count)
    };
    // SAFETY: a run ends after a whole character.
    Some(unsafe { taken(input, at, count, outputs) })
}

/// The length of the run of [`run_of`] in bytes and in characters.
#[inline(always)]
fn run_lengths(input: &str, max: usize, accept: &impl Fn(char) -> bool) -> (usize, usize) {
    if max >= input.len() {
        run_to_end(input, accept)
    } else {
        run_up_to(input, max, accept)
    }
}

/// The run of [`run_of`] of `at` bytes and `count` characters, its characters
/// pushed onto `outputs` when given.
///
/// # Safety
///
/// `at` must be a character boundary of `input`.
#[inline(always)]
unsafe fn taken<'input>(
    input: &'input str,
    at: usize,
    count: usize,
    outputs: Option<&mut Vec<char>>,
) -> (usize, &'input str, usize) {
    // SAFETY: as the caller promises.
    let (run, rest) = unsafe { (input.get_unchecked(..at), input.get_unchecked(at..)) };
    if let Some(outputs) = outputs {
        // A second pass, over characters already taken: the vector gets its
        // room once, and a run of ASCII characters (as many bytes as
        // characters) is copied byte for byte.
        if outputs.capacity() == 0 {
            *outputs = Vec::with_capacity(count);
        } else {
            outputs.reserve(count);
        }
        if count == at {
            outputs.extend(run.bytes().map(char::from));
        } else {
            outputs.extend(run.chars());
        }
    }
    (count, rest, at)
}

/// The loop of [`run_of`] where the run may take the whole input (no more
/// characters than bytes): the length of the run in bytes and in characters.
/// It runs over ASCII characters only, with nothing but the position to keep
/// and no call to make, so that it needs few registers in the rule it is
/// inlined into; the first wider character hands the rest of the run to
/// [`run_from_wide`].
#[inline(always)]
fn run_to_end(input: &str, accept: &impl Fn(char) -> bool) -> (usize, usize) {
    let bytes = input.as_bytes();
    let mut at = 0;
    // Eight bytes at a time while they are all ASCII: one test for the eight,
    // and no test of the length for each.
    while let Some(chunk) = bytes.get(at..at + 8) {
        let chunk: &[u8; 8] = chunk.try_into().expect("eight bytes");
        if u64::from_ne_bytes(*chunk) & 0x8080_8080_8080_8080 != 0 {
            break;
        }
        for k in 0..8 {
            // SAFETY: the eight bytes from `at` are in the input.
            let byte = unsafe { *bytes.get_unchecked(at + k) };
            if !accept(char::from(byte)) {
                return (at + k, at + k);
            }
        }
        at += 8;
    }
    while let Some(&byte) = bytes.get(at) {
        if !byte.is_ascii() {
            return run_from_wide(input, at, accept);
        }
        if !accept(char::from(byte)) {
            break;
        }
        at += 1;
    }
    (at, at)
}

/// The rest of [`run_to_end`] from `at`, where a character of more than one
/// byte starts and the run so far is `at` ASCII characters.
#[cold]
#[inline(never)]
fn run_from_wide(input: &str, mut at: usize, accept: &impl Fn(char) -> bool) -> (usize, usize) {
    // Bytes that continue wide characters: the count is the rest.
    let mut continuations = 0;
    let bytes = input.as_bytes();
    while let Some(&byte) = bytes.get(at) {
        let c = if byte.is_ascii() {
            char::from(byte)
        } else {
            // SAFETY: `at` is the end of the characters taken so far, a boundary.
            first_wide_char(unsafe { input.get_unchecked(at..) })
        };
        if !accept(c) {
            break;
        }
        at += c.len_utf8();
        continuations += c.len_utf8() - 1;
    }
    (at, at - continuations)
}

/// The loop of [`run_of`] with at most `max` characters: the length of the run
/// in bytes and in characters.
#[inline(always)]
fn run_up_to(input: &str, max: usize, accept: &impl Fn(char) -> bool) -> (usize, usize) {
    let bytes = input.as_bytes();
    let (mut at, mut count) = (0, 0);
    while count < max {
        let Some(&byte) = bytes.get(at) else { break };
        if byte.is_ascii() {
            if !accept(char::from(byte)) {
                break;
            }
            at += 1;
        } else {
            // SAFETY: `at` is the end of the characters taken so far, a boundary.
            let c = first_wide_char(unsafe { input.get_unchecked(at..) });
            if !accept(c) {
                break;
            }
            at += c.len_utf8();
        }
        count += 1;
    }
    (at, count)
}

/// Takes the first character of the input when `accept` says yes; otherwise the
/// error says what was expected and what was there.
///
/// On the fast path (a bare pass with room on the stack, see [`stack`]) a
/// failure is a bare error and a match leaves the end mark alone; everywhere
/// else [`take_char_full`] checks the stack, records and builds the error.
/// `here` is the stack pointer in the primitive's own frame, where a caller's
/// fast path may have checked it already: both paths check the same point,
/// also in a build that does not inline this.
#[cfg_attr(debug_assertions, inline)]
#[cfg_attr(not(debug_assertions), inline(always))]
fn take_char(
    here: stack::Here,
    input: &mut &str,
    index: &mut usize,
    expected: impl Fn() -> Expected,
    accept: impl Fn(char) -> bool,
) -> Result<char, ParseError> {
    if !here.fast() {
        let (c, len) = take_char_full(here, input, *index, expected, accept)?;
        // SAFETY: the length of the first character is a boundary.
        unsafe { advance(input, index, len) };
        return Ok(c);
    }
    let c = match input.as_bytes().first() {
        Some(&byte) if byte.is_ascii() => {
            let c = char::from(byte);
            if !accept(c) {
                return Err(ParseError::bare_in_text(*index));
            }
            // SAFETY: the first byte is a whole character, so 1 is a boundary.
            unsafe { advance(input, index, 1) };
            return Ok(c);
        }
        Some(_) => first_wide_char(input),
        None => return Err(ParseError::bare_in_text(*index)),
    };
    if !accept(c) {
        return Err(ParseError::bare_in_text(*index));
    }
    // SAFETY: the length of the first character is a boundary.
    unsafe { advance(input, index, c.len_utf8()) };
    Ok(c)
}

/// [`take_char`] off the fast path: the character and its length, for the
/// caller to move the cursor past (the length as decoding found it, which
/// spares the caller computing it again from the character).
#[inline]
fn take_char_full(
    here: stack::Here,
    input: &str,
    index: usize,
    expected: impl Fn() -> Expected,
    accept: impl Fn(char) -> bool,
) -> Result<(char, usize), ParseError> {
    here.check(index)?;
    match first_char(input) {
        Some((c, len)) if accept(c) => {
            tracker::moved_to(index + len);
            Ok((c, len))
        }
        _ => Err(mismatch_here(input, index, expected)),
    }
}

/// The error of a primitive that expected `expected` at the start of `input`,
/// which is at `index`; what it found is only looked at when the error is more
/// than bare.
#[inline(always)]
fn mismatch_here(input: &str, index: usize, expected: impl Fn() -> Expected) -> ParseError {
    if state::bare_at(index) {
        return ParseError::bare(index);
    }
    mismatch_here_linked(input, index, expected)
}

/// What the input holds at its start, for an error or a record: its first
/// character as [`first_char`] takes it.
#[inline(always)]
fn found_here(input: &str) -> Found {
    first_char(input).map_or(Found::End, |(c, _)| Found::Char(c))
}

/// The linked error of [`mismatch_here`]. It gets what makes the expectation
/// rather than the expectation itself, which would need a place in the frame of
/// every rule that inlines the primitive.
#[cold]
#[inline(never)]
fn mismatch_here_linked(input: &str, index: usize, expected: impl Fn() -> Expected) -> ParseError {
    let records = tracker::records_at(index);
    if !records && state::dropped() {
        // Neither recorded nor read (behind the furthest failure, or a quiet
        // rule, inside a list's item): what the input holds and what was
        // expected are not looked at.
        return ParseError::bare(index);
    }
    mismatch_here_recorded(input, index, expected, records)
}

/// [`mismatch_here_linked`] where the failure is recorded or its error read: a
/// function of its own, so that the frame it needs is not made for the
/// failures that neither record nor build anything.
#[inline(never)]
fn mismatch_here_recorded(input: &str, index: usize, expected: impl Fn() -> Expected, records: bool) -> ParseError {
    let found = found_here(input);
    if records {
        tracker::record(index, &expected, found, found);
    }
    if state::dropped() {
        return ParseError::bare(index);
    }
    ParseError::linked_mismatch(expected(), found, index)
}

impl NamedRule for &'static str {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

/// A string literal matches itself and yields the matched part of the input.
///
/// On a mismatch the error is at the literal's start, and names the first input
/// character that differs from it (or the end of the input).
///
/// ```
/// use lor_vex::Rule;
///
/// let mut input = "let x";
/// let mut index = 0;
/// assert_eq!("let".parse_at(&mut input, &mut index).unwrap(), "let");
/// assert_eq!((input, index), (" x", 3));
///
/// // `str` has a `parse` method of its own, so name the trait's.
/// let err = Rule::parse(&"let", "lex").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected \"let\", found 'x'");
/// ```
impl<'input> Rule<'input, str> for &'static str {
    type Output = &'input str;

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<&'input str, ParseError>
    where
        'input: 'this,
    {
        let literal: &'static str = self;
        let here = stack::here();
        if !here.fast() {
            let len = literal_full(here, input, *index, literal)?;
            // SAFETY: the input starts with the whole literal.
            let head = unsafe { input.get_unchecked(..len) };
            // SAFETY: the end of the literal is a boundary.
            unsafe { advance(input, index, len) };
            return Ok(head);
        }
        if input.as_bytes().starts_with(literal.as_bytes()) {
            // SAFETY: the input starts with the bytes of the whole literal, which
            // end with a whole character, so its length is a boundary of the input.
            let head = unsafe { input.get_unchecked(..literal.len()) };
            // SAFETY: as above.
            unsafe { advance(input, index, literal.len()) };
            return Ok(head);
        }
        Err(ParseError::bare_in_text(*index))
    }
}

/// A literal off the fast path: checks the stack, records a failure and builds
/// its error; the length of the match, for the caller to move the cursor by.
#[inline(never)]
fn literal_full(here: stack::Here, input: &str, index: usize, literal: &'static str) -> Result<usize, ParseError> {
    here.check(index)?;
    if starts_with_literal(input, literal) {
        tracker::moved_to(index + literal.len());
        return Ok(literal.len());
    }
    Err(literal_mismatch(input, index, literal))
}

/// Whether `input` starts with `literal`, which is not known here as the fast
/// path knows it (a constant that the comparison is made for): the first bytes
/// are compared in place, as most literals that fail differ there, and only
/// the rest calls the comparison of memory.
#[inline(always)]
fn starts_with_literal(input: &str, literal: &'static str) -> bool {
    let (bytes, want) = (input.as_bytes(), literal.as_bytes());
    match (bytes.first(), want.first()) {
        (_, None) => true,
        (Some(got), Some(first)) if got == first => bytes.starts_with(want),
        _ => false,
    }
}

/// The error of `literal` where the input does not start with it.
#[inline(always)]
fn literal_mismatch(input: &str, index: usize, literal: &'static str) -> ParseError {
    if state::bare_at(index) {
        return ParseError::bare(index);
    }
    literal_mismatch_linked(input, index, literal)
}

#[cold]
#[inline(never)]
fn literal_mismatch_linked(input: &str, index: usize, literal: &'static str) -> ParseError {
    if state::dropped() && !tracker::records_at(index) {
        return ParseError::bare(index);
    }
    let expected = Expected::Literal(literal);
    let found = input
        .chars()
        .zip(literal.chars())
        .find(|(got, want)| got != want)
        .map_or(Found::End, |(got, _)| Found::Char(got));
    // The error names the first character that differs; other failures at the
    // same position see the one at the literal's start.
    let here = input.chars().next().map_or(Found::End, Found::Char);
    ParseError::recorded_mismatch(expected, here, found, index)
}

impl NamedRule for char {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

/// A character matches itself and yields it.
///
/// ```
/// use lor_vex::Rule;
///
/// assert_eq!('é'.parse("é").unwrap(), 'é');
/// let err = '('.parse("[").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected '(', found '['");
/// ```
impl<'input> Rule<'input, str> for char {
    type Output = char;

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        let want = *self;
        let here = stack::here();
        if want.is_ascii() && here.fast() {
            if input.as_bytes().first() == Some(&(want as u8)) {
                // SAFETY: the first byte is a whole character, so 1 is a boundary.
                unsafe { advance(input, index, 1) };
                return Ok(want);
            }
            return Err(ParseError::bare_in_text(*index));
        }
        take_char(here, input, index, move || Expected::Char(want), move |c| c == want)
    }

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn run_at(
        &self,
        input: &'input str,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<char>>,
    ) -> Option<(usize, &'input str, usize)> {
        let want = *self;
        run_of(input, index, min, max, outputs, move || Expected::Char(want), move |c| c == want)
    }
}

impl<T> NamedRule for RangeInclusive<T> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

/// An inclusive range of characters matches one character in it and yields it.
///
/// ```
/// use lor_vex::Rule;
///
/// assert_eq!(('a'..='f').parse("c").unwrap(), 'c');
/// let err = ('a'..='f').parse("g").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected 'a'..='f', found 'g'");
/// ```
impl<'input> Rule<'input, str> for RangeInclusive<char> {
    type Output = char;

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        let (start, end) = (*self.start(), *self.end());
        take_char(stack::here(), input, index, move || Expected::CharRange(start, end), range_test(self))
    }

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn run_at(
        &self,
        input: &'input str,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<char>>,
    ) -> Option<(usize, &'input str, usize)> {
        let (start, end) = (*self.start(), *self.end());
        run_of(input, index, min, max, outputs, move || Expected::CharRange(start, end), range_test(self))
    }
}

/// The test of a range of characters: one subtraction and one comparison.
#[cfg_attr(debug_assertions, inline)]
#[cfg_attr(not(debug_assertions), inline(always))]
fn range_test(range: &RangeInclusive<char>) -> impl Fn(char) -> bool {
    let (start, end) = (u32::from(*range.start()), u32::from(*range.end()));
    // `contains` leaves out the end of a range that iteration has exhausted.
    let last = if range.contains(range.end()) { Some(end) } else { end.checked_sub(1) };
    let span = last.and_then(|last| last.checked_sub(start));
    move |c: char| span.is_some_and(|span| u32::from(c).wrapping_sub(start) <= span)
}

/// Matches one character for which a test holds, and yields it; made by [`pred`].
///
/// ```
/// use lor_vex::{pred, Pred, Rule};
///
/// let space: Pred<fn(char) -> bool> = pred(char::is_whitespace);
/// assert_eq!(space.parse("\t").unwrap(), '\t');
/// ```
#[derive(Clone, Copy)]
pub struct Pred<F> {
    test: F,
    what: &'static str,
}

/// A rule that matches one character for which `test` returns true.
///
/// Its errors expect "a character matching a predicate" unless
/// [`Pred::describe`] says what the characters are.
///
/// ```
/// use lor_vex::{pred, Rule};
///
/// let alnum = pred(char::is_alphanumeric);
/// assert_eq!(alnum.parse("ß").unwrap(), 'ß');
/// let err = alnum.parse("-").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected a character matching a predicate, found '-'");
///
/// let vowel = pred(|c: char| "aeiou".contains(c));
/// assert!(vowel.parse("e").is_ok());
/// ```
pub fn pred<F: Fn(char) -> bool>(test: F) -> Pred<F> {
    Pred { test, what: "a character matching a predicate" }
}

impl<F> Pred<F> {
    /// The same rule, whose errors say that it expected `what`.
    ///
    /// ```
    /// use lor_vex::{pred, Rule};
    ///
    /// let hex = pred(|c: char| c.is_ascii_hexdigit()).describe("a hex digit");
    /// let err = hex.parse("g").unwrap_err();
    /// assert_eq!(err.to_string(), "at 0: expected a hex digit, found 'g'");
    /// ```
    pub fn describe(self, what: &'static str) -> Pred<F> {
        Pred { what, ..self }
    }
}

impl<F> Pred<F> {
    /// The test, as a reference that does not point into `self` when the test
    /// holds no data (a closure that captures nothing, a function item): the
    /// rule's value then need not be in memory for the out-of-line path of
    /// [`take_char`] to call it.
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn test_ref(&self) -> &F {
        if std::mem::size_of::<F>() == 0 {
            // SAFETY: a value of `F` exists (`self.test`), and a value of a
            // zero-sized type has no bytes, so any aligned, non-null address is a
            // place of it: the reference is as good as `&self.test`.
            return unsafe { std::ptr::NonNull::<F>::dangling().as_ref() };
        }
        &self.test
    }
}

impl<F> fmt::Debug for Pred<F> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Pred").field("what", &self.what).finish_non_exhaustive()
    }
}

impl<F> NamedRule for Pred<F> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, F: Fn(char) -> bool> Rule<'input, str> for Pred<F> {
    type Output = char;

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        let what = self.what;
        take_char(stack::here(), input, index, move || Expected::Class(what), self.test_ref())
    }

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn run_at(
        &self,
        input: &'input str,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<char>>,
    ) -> Option<(usize, &'input str, usize)> {
        let what = self.what;
        run_of(input, index, min, max, outputs, move || Expected::Class(what), self.test_ref())
    }
}

/// Matches any one character and yields it; fails only at the end of the input.
///
/// ```
/// use lor_vex::{AnyChar, Rule};
///
/// assert_eq!(AnyChar.parse("\u{1F600}").unwrap(), '\u{1F600}');
/// let err = AnyChar.parse("").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected any character, found end of input");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct AnyChar;

impl NamedRule for AnyChar {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for AnyChar {
    type Output = char;

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        take_char(stack::here(), input, index, || Expected::AnyChar, |_| true)
    }

    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn run_at(
        &self,
        input: &'input str,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<char>>,
    ) -> Option<(usize, &'input str, usize)> {
        run_of(input, index, min, max, outputs, || Expected::AnyChar, |_| true)
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::Mismatch;

    /// One parse of a character rule: the input, and either the character it yields
    /// or what its error says it found.
    struct CharCase {
        input: &'static str,
        want: Result<char, Found>,
    }

    /// Runs `rule` on every case from position 5 and checks the output, the cursor
    /// after success, and on failure the position and the found part of the error.
    fn check_char_rule<R>(rule: R, expected: Expected, cases: &[CharCase])
    where
        R: for<'a> Rule<'a, str, Output = char>,
    {
        for case in cases {
            let mut input = case.input;
            let mut index = 5;
            match (rule.parse_at(&mut input, &mut index), case.want) {
                (Ok(c), Ok(want)) => {
                    assert_eq!(c, want, "for {:?}", case.input);
                    assert_eq!(input, &case.input[c.len_utf8()..], "for {:?}", case.input);
                    assert_eq!(index, 5 + c.len_utf8(), "for {:?}", case.input);
                }
                (Err(err), Err(found)) => {
                    assert_eq!(err.index(), 5, "for {:?}", case.input);
                    assert_eq!(err.name(), None, "for {:?}", case.input);
                    let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
                    assert_eq!(*cause, Mismatch { expected, found }, "for {:?}", case.input);
                }
                (got, want) => panic!("for {:?}: got {got:?}, want {want:?}", case.input),
            }
        }
    }

    #[test]
    fn char_matches_one_whole_character() {
        let cases = [
            CharCase { input: "aa", want: Ok('a') },
            CharCase { input: "b", want: Err(Found::Char('b')) },
            CharCase { input: "", want: Err(Found::End) },
            // 'a' followed by a combining accent: only the 'a' is taken.
            CharCase { input: "a\u{301}", want: Ok('a') },
        ];
        check_char_rule('a', Expected::Char('a'), &cases);

        let wide = [CharCase { input: "€1", want: Ok('€') }, CharCase { input: "e", want: Err(Found::Char('e')) }];
        check_char_rule('€', Expected::Char('€'), &wide);
    }

    #[test]
    fn range_includes_both_ends() {
        let cases = [
            CharCase { input: "0", want: Ok('0') },
            CharCase { input: "9x", want: Ok('9') },
            CharCase { input: "/", want: Err(Found::Char('/')) },
            CharCase { input: ":", want: Err(Found::Char(':')) },
            CharCase { input: "", want: Err(Found::End) },
        ];
        check_char_rule('0'..='9', Expected::CharRange('0', '9'), &cases);

        let greek = [CharCase { input: "λ", want: Ok('λ') }, CharCase { input: "l", want: Err(Found::Char('l')) }];
        check_char_rule('α'..='ω', Expected::CharRange('α', 'ω'), &greek);
    }

    #[test]
    fn pred_and_any_char_take_one_character() {
        let digits = [
            CharCase { input: "٣", want: Ok('٣') },
            CharCase { input: "x", want: Err(Found::Char('x')) },
            CharCase { input: "", want: Err(Found::End) },
        ];
        check_char_rule(pred(char::is_numeric).describe("a digit"), Expected::Class("a digit"), &digits);

        let any = [
            CharCase { input: "\u{10FFFF}", want: Ok('\u{10FFFF}') },
            CharCase { input: "\n", want: Ok('\n') },
            CharCase { input: "", want: Err(Found::End) },
        ];
        check_char_rule(AnyChar, Expected::AnyChar, &any);
    }

    #[test]
    fn literal_matches_a_prefix_and_names_the_first_difference() {
        struct Case {
            literal: &'static str,
            input: &'static str,
            want: Result<&'static str, Found>,
        }
        let cases = [
            Case { literal: "if", input: "if x", want: Ok("if") },
            Case { literal: "if", input: "if", want: Ok("if") },
            Case { literal: "", input: "abc", want: Ok("") },
            Case { literal: "if", input: "in", want: Err(Found::Char('n')) },
            Case { literal: "if", input: "i", want: Err(Found::End) },
            Case { literal: "if", input: "", want: Err(Found::End) },
            Case { literal: "ée", input: "éa", want: Err(Found::Char('a')) },
            // The literal's length ends inside the input's 'é': no match, no panic.
            Case { literal: "ab", input: "aé", want: Err(Found::Char('é')) },
            Case { literal: "a", input: "é", want: Err(Found::Char('é')) },
            Case { literal: "é", input: "e\u{301}", want: Err(Found::Char('e')) },
        ];
        for case in cases {
            let mut input = case.input;
            let mut index = 2;
            match (case.literal.parse_at(&mut input, &mut index), case.want) {
                (Ok(matched), Ok(want)) => {
                    assert_eq!(matched, want, "{:?} on {:?}", case.literal, case.input);
                    assert_eq!(input, &case.input[want.len()..], "{:?} on {:?}", case.literal, case.input);
                    assert_eq!(index, 2 + want.len(), "{:?} on {:?}", case.literal, case.input);
                }
                (Err(err), Err(found)) => {
                    assert_eq!(err.index(), 2, "{:?} on {:?}", case.literal, case.input);
                    let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
                    let want = Mismatch { expected: Expected::Literal(case.literal), found };
                    assert_eq!(*cause, want, "{:?} on {:?}", case.literal, case.input);
                }
                (got, want) => {
                    panic!("{:?} on {:?}: got {got:?}, want {want:?}", case.literal, case.input)
                }
            }
        }
    }

    #[test]
    fn literal_output_borrows_from_the_input() {
        let text = String::from("abc");
        let mut input = text.as_str();
        let mut index = 0;
        let matched = "ab".parse_at(&mut input, &mut index).unwrap();
        assert!(std::ptr::eq(matched.as_ptr(), text.as_ptr()));
    }
}
