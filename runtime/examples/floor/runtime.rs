//! The least runtime that the code `define!` generates can run against: the
//! items that generated code names (`NamedRule`, `Rule`, `ParseError::new`,
//! `Box::new`, `errors::ExhaustedInput` and the prelude's names) and the
//! primitives and combinators of the JSON recognizer, each as cheap as it can
//! be. An error is a value of no size that says nothing, boxing a cause drops it,
//! and nothing checks the stack or records a failure.
//!
//! It exists for `bench_json`, which parses with a copy of the recognizer's
//! expansion compiled against it (`json_recognizer.rs` in this folder): the speed
//! of that copy is the ceiling of generated code of this shape, what the real
//! runtime's first pass can approach but not pass. It is not a runtime to parse
//! with: its errors cannot say where or why a parse failed.
//!
//! The same file is also compiled as the module `floor_checked`, and the same
//! copy of the expansion once more against it: there every
//! primitive first checks the stack as the real runtime's do, a compare of the
//! stack pointer with a thread-local limit and, below it, a call out of line.
//! The limit is never reached, so only the cost of having the check shows.

#![allow(dead_code)]

/// Whether the primitives check the stack: in the module `floor_checked`.
const CHECKS_STACK: bool = ends_with(module_path!(), "floor_checked");

const fn ends_with(text: &str, end: &str) -> bool {
    let (text, end) = (text.as_bytes(), end.as_bytes());
    if end.len() > text.len() {
        return false;
    }
    let mut i = 0;
    while i < end.len() {
        if text[text.len() - end.len() + i] != end[i] {
            return false;
        }
        i += 1;
    }
    true
}

thread_local! {
    /// The lowest stack address a primitive may run at: 0, never reached.
    static LIMIT: std::cell::Cell<usize> = const { std::cell::Cell::new(0) };
    /// Whether a primitive found the stack below the limit.
    static EXCEEDED: std::cell::Cell<bool> = const { std::cell::Cell::new(false) };
}

/// Whether a primitive may read: with [`CHECKS_STACK`], whether the stack
/// pointer is at or above the limit.
#[inline(always)]
fn room() -> bool {
    !CHECKS_STACK || stack_pointer() >= LIMIT.get() || out_of_room()
}

/// Where the real runtime's primitives go when the compare says no.
#[cold]
#[inline(never)]
fn out_of_room() -> bool {
    EXCEEDED.set(true);
    false
}

#[inline(always)]
fn stack_pointer() -> usize {
    #[cfg(target_arch = "x86_64")]
    {
        let sp: usize;
        // SAFETY: reads a register; touches no memory, the stack or the flags.
        unsafe { std::arch::asm!("mov {}, rsp", out(reg) sp, options(nomem, nostack, preserves_flags, pure)) };
        sp
    }
    #[cfg(not(target_arch = "x86_64"))]
    {
        let here = 0u8;
        std::hint::black_box(&here) as *const u8 as usize
    }
}

pub use core::option::Option::{self as __Option, Some as __Some};
pub use core::primitive::{str as __str, usize as __usize};
pub use core::result::Result::{self as __Result, Err as __Err, Ok as __Ok};
pub use core::stringify as __stringify;

/// A rule's name, as generated code asks for it.
pub trait NamedRule {
    fn name(&self) -> Option<&'static str>;
}

/// A parser of a prefix of `&'input T`, with the signature generated code
/// implements and calls.
pub trait Rule<'input, T: ?Sized>: NamedRule {
    type Output;

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this;

    /// The whole of `input`, from position 0.
    #[inline]
    fn parse(&self, input: &'input T) -> Result<Self::Output, ParseError>
    where
        T: Empty,
    {
        let mut rest = input;
        let mut index = 0;
        let output = self.parse_at(&mut rest, &mut index)?;
        if rest.is_empty() {
            Ok(output)
        } else {
            Err(ParseError)
        }
    }
}

/// Whether an input has nothing left.
pub trait Empty {
    fn is_empty(&self) -> bool;
}

impl Empty for str {
    #[inline(always)]
    fn is_empty(&self) -> bool {
        str::is_empty(self)
    }
}

/// The error of every rule: nothing at all.
#[derive(Debug)]
pub struct ParseError;

impl ParseError {
    #[inline(always)]
    pub fn new(cause: Option<Box>, name: Option<&'static str>, index: usize) -> ParseError {
        let _ = (cause, name, index);
        ParseError
    }
}

impl std::fmt::Display for ParseError {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.write_str("not JSON")
    }
}

/// The owner of a cause, which owns nothing: the cause is dropped.
pub struct Box;

impl Box {
    #[inline(always)]
    pub fn new<E>(error: E) -> Box {
        drop(error);
        Box
    }
}

pub mod errors {
    /// The cause when no alternative matched.
    pub struct ExhaustedInput;
}

/// Moves the cursor `len` bytes on.
///
/// # Safety
///
/// `len` must be a character boundary of `*input`.
#[inline(always)]
unsafe fn advance(input: &mut &str, index: &mut usize, len: usize) {
    // SAFETY: as the caller promises.
    *input = unsafe { input.get_unchecked(len..) };
    *index += len;
}

/// Takes the first character of the input when `accept` says yes.
#[inline(always)]
fn take_char(input: &mut &str, index: &mut usize, accept: impl Fn(char) -> bool) -> Result<char, ParseError> {
    if !room() {
        return Err(ParseError);
    }
    let (c, len) = match input.as_bytes().first() {
        Some(&byte) if byte.is_ascii() => (char::from(byte), 1),
        Some(_) => first_wide_char(input),
        None => return Err(ParseError),
    };
    if !accept(c) {
        return Err(ParseError);
    }
    // SAFETY: the length of the first character is a boundary.
    unsafe { advance(input, index, len) };
    Ok(c)
}

#[inline(never)]
fn first_wide_char(input: &str) -> (char, usize) {
    let c = input.chars().next().expect("the input is not empty");
    (c, c.len_utf8())
}

impl NamedRule for char {
    #[inline(always)]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for char {
    type Output = char;

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        let want = *self;
        if !room() {
            return Err(ParseError);
        }
        if want.is_ascii() {
            if input.as_bytes().first() != Some(&(want as u8)) {
                return Err(ParseError);
            }
            // SAFETY: the first byte is a whole character.
            unsafe { advance(input, index, 1) };
            return Ok(want);
        }
        take_char(input, index, |c| c == want)
    }
}

impl NamedRule for std::ops::RangeInclusive<char> {
    #[inline(always)]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for std::ops::RangeInclusive<char> {
    type Output = char;

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        let (start, end) = (*self.start(), *self.end());
        take_char(input, index, |c| start <= c && c <= end)
    }
}

impl NamedRule for &'static str {
    #[inline(always)]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for &'static str {
    type Output = &'input str;

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<&'input str, ParseError>
    where
        'input: 'this,
    {
        if !room() || !input.as_bytes().starts_with(self.as_bytes()) {
            return Err(ParseError);
        }
        // SAFETY: the input starts with the whole literal, a boundary.
        let head = unsafe { input.get_unchecked(..self.len()) };
        // SAFETY: as above.
        unsafe { advance(input, index, self.len()) };
        Ok(head)
    }
}

/// One character for which a test holds.
pub struct Pred<F>(F);

pub fn pred<F: Fn(char) -> bool>(test: F) -> Pred<F> {
    Pred(test)
}

impl<F> Pred<F> {
    /// What the real runtime's errors say; nothing here.
    #[inline(always)]
    pub fn describe(self, what: &'static str) -> Pred<F> {
        let _ = what;
        self
    }
}

impl<F> NamedRule for Pred<F> {
    #[inline(always)]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, F: Fn(char) -> bool> Rule<'input, str> for Pred<F> {
    type Output = char;

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<char, ParseError>
    where
        'input: 'this,
    {
        take_char(input, index, &self.0)
    }
}

/// The end of the input.
pub struct Eof;

impl NamedRule for Eof {
    #[inline(always)]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for Eof {
    type Output = ();

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let _ = index;
        if room() && input.is_empty() {
            Ok(())
        } else {
            Err(ParseError)
        }
    }
}

/// Implements `NamedRule` for a combinator by asking the rule it wraps.
macro_rules! named_as_inner {
    ($ty:ident) => {
        impl<R: NamedRule> NamedRule for $ty<R> {
            #[inline(always)]
            fn name(&self) -> Option<&'static str> {
                self.0.name()
            }
        }
    };
}

/// The rule itself; the real runtime keeps its failures out of the report.
pub struct Quiet<R>(R);

pub fn quiet<R>(rule: R) -> Quiet<R> {
    Quiet(rule)
}

named_as_inner!(Quiet);

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Quiet<R> {
    type Output = R::Output;

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<R::Output, ParseError>
    where
        'input: 'this,
    {
        self.0.parse_at(input, index)
    }
}

/// The rule or nothing.
pub struct Opt<R>(R);

pub fn opt<R>(rule: R) -> Opt<R> {
    Opt(rule)
}

named_as_inner!(Opt);

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Opt<R> {
    type Output = Option<R::Output>;

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Option<R::Output>, ParseError>
    where
        'input: 'this,
    {
        let before = (*input, *index);
        match self.0.parse_at(input, index) {
            Ok(output) => Ok(Some(output)),
            Err(_) => {
                (*input, *index) = before;
                Ok(None)
            }
        }
    }
}

/// The rule repeated, at least `min` times; the outputs are counted, not kept
/// (the recognizer repeats rules that yield `()`).
pub struct Many<R>(R, usize);

pub fn many0<R>(rule: R) -> Many<R> {
    Many(rule, 0)
}

pub fn many1<R>(rule: R) -> Many<R> {
    Many(rule, 1)
}

named_as_inner!(Many);

impl<'input, T: ?Sized, R: Rule<'input, T, Output = ()>> Rule<'input, T> for Many<R> {
    type Output = ();

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let (mut rest, mut at) = (*input, *index);
        let mut count = 0;
        loop {
            let (mut next, mut next_at) = (rest, at);
            if self.0.parse_at(&mut next, &mut next_at).is_err() {
                break;
            }
            count += 1;
            let moved = next_at != at;
            (rest, at) = (next, next_at);
            if !moved {
                break;
            }
        }
        if count < self.1 {
            return Err(ParseError);
        }
        (*input, *index) = (rest, at);
        Ok(())
    }
}

/// Items with a separator between them, maybe none.
pub struct SepBy<R, S>(R, S);

pub fn sep_by<R, S>(rule: R, sep: S) -> SepBy<R, S> {
    SepBy(rule, sep)
}

impl<R: NamedRule, S> NamedRule for SepBy<R, S> {
    #[inline(always)]
    fn name(&self) -> Option<&'static str> {
        self.0.name()
    }
}

impl<'input, T: ?Sized, R, S> Rule<'input, T> for SepBy<R, S>
where
    R: Rule<'input, T, Output = ()>,
    S: Rule<'input, T>,
{
    type Output = ();

    #[inline(always)]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let mut before = (*input, *index);
        if self.0.parse_at(input, index).is_err() {
            (*input, *index) = before;
            return Ok(());
        }
        loop {
            before = (*input, *index);
            if self.1.parse_at(input, index).is_err() || self.0.parse_at(input, index).is_err() {
                (*input, *index) = before;
                return Ok(());
            }
        }
    }
}
