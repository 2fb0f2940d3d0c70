//! Rules built from other rules: option, repetition, separated lists, lookahead,
//! quiet rules, mapping, recognition, naming and sequences (tuples).
//!
//! They work on every input type. Each one keeps the cursor contract of
//! [`Rule`]: an attempt that fails inside a rule that then goes on (the last
//! iteration of a repetition, a trailing separator, a lookahead) is undone before
//! the rule returns. A combinator's name is the name of the rule it wraps, except
//! for [`not`] and tuples, which have none; its errors are those of the rule it
//! wraps, unchanged.
//!
//! Repetition never loops forever: an iteration that succeeds without consuming
//! anything (the position does not move) is kept, and ends the repetition once the
//! minimum count is reached, since trying again at the same position would match
//! the same way.
//!
//! A combinator that gives input back after a failed attempt also tells the
//! furthest-failure tracker where the cursor is now; lookahead and [`quiet`] stop
//! the tracker from recording while their rule runs. A list without a minimum
//! and a negative lookahead, which drop the errors of their attempts, have them
//! made bare in the recording pass after a bare one and outside passes (see the
//! `pass` module); they tell the bare pass apart with the check that the
//! primitives make first ([`stack::Here::fast`]), and on its fast side they do
//! no bookkeeping at all.

use std::ops::{Bound, RangeBounds};

use crate::errors::{InconsistentCursor, Unexpected};
use crate::input::Input;
use crate::parse_error::{Box, ParseError};
use crate::rule::{NamedRule, Rule};
use crate::{pass, stack, tracker};

/// Implements `NamedRule` by asking the wrapped rule in field `$field`.
macro_rules! name_of_inner {
    ($ty:ident<$($param:ident),*>, $field:tt) => {
        impl<$($param),*> NamedRule for $ty<$($param),*>
        where
            R: NamedRule,
        {
            #[inline]
    fn name(&self) -> Option<&'static str> {
                self.$field.name()
            }
        }
    };
}

/// Matches a rule or nothing; made by [`opt`].
///
/// ```
/// use lor_vex::{opt, Opt, Rule};
///
/// let sign: Opt<char> = opt('-');
/// assert_eq!(sign.parse("").unwrap(), None);
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Opt<R>(R);

/// A rule that matches `rule` if it can, yielding `Some` of its output, and
/// otherwise matches nothing and yields `None`. It never fails.
///
/// ```
/// use lor_vex::{opt, Rule};
///
/// assert_eq!(opt('-').parse_prefix("-1").unwrap(), (Some('-'), "1", 1));
/// assert_eq!(opt('-').parse_prefix("1").unwrap(), (None, "1", 0));
/// ```
pub fn opt<R>(rule: R) -> Opt<R> {
    Opt(rule)
}

name_of_inner!(Opt<R>, 0);

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Opt<R> {
    type Output = Option<R::Output>;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        let before = (*input, *index);
        stack::guard(*index);
        match self.0.parse_at(input, index) {
            Ok(output) => Ok(Some(output)),
            Err(_) => {
                (*input, *index) = before;
                tracker::moved_to(*index);
                Ok(None)
            }
        }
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
        let before = (*input, *index);
        stack::guard(*index);
        if self.0.skip_at(input, index).is_err() {
            (*input, *index) = before;
            tracker::moved_to(*index);
        }
        Ok(())
    }
}

/// The outputs of a repetition so far.
///
/// Outputs of size zero, such as the `()` of a rule that yields nothing, are only
/// counted, and their vector is made when the repetition ends: the loop then keeps
/// a count in a register instead of a vector in memory. Other outputs go into the
/// vector, and the first one makes room for 64 bytes of them (at least four), so
/// that a short repetition of small outputs, such as the characters of a word,
/// allocates once instead of growing two or three times.
struct Outputs<T> {
    vec: Vec<T>,
    /// How many zero-sized outputs were taken, and not yet put into `vec`.
    count: usize,
}

impl<T> Outputs<T> {
    const ZERO_SIZED: bool = std::mem::size_of::<T>() == 0;
    /// Whether outputs are only counted, never kept: of no size and without a
    /// destructor, so that a forgotten one is one dropped.
    const COUNTED: bool = Self::ZERO_SIZED && !std::mem::needs_drop::<T>();

    /// The vector of `count` outputs that are only counted: the values the rule
    /// made and the repetition forgot, which are no bytes (see `take`).
    #[inline(always)]
    fn counted(count: usize) -> Vec<T> {
        debug_assert!(Self::COUNTED);
        Outputs { vec: Vec::new(), count }.take()
    }

    #[inline(always)]
    fn new() -> Outputs<T> {
        Outputs { vec: Vec::new(), count: 0 }
    }

    #[inline(always)]
    fn push(&mut self, output: T) {
        if Self::ZERO_SIZED {
            // The value holds no bytes: `take` makes it again.
            std::mem::forget(output);
            self.count += 1;
            return;
        }
        let len = self.vec.len();
        if len == self.vec.capacity() {
            self.grow();
        }
        // SAFETY: there is room for one more output after the first `len`.
        unsafe {
            self.vec.as_mut_ptr().add(len).write(output);
            self.vec.set_len(len + 1);
        }
    }

    /// Room for one more output: the first room for several, or more.
    #[cold]
    #[inline(never)]
    fn grow(&mut self) {
        const ROOM: usize = 64;
        if self.vec.capacity() == 0 {
            // The vector without room holds nothing to drop or free.
            std::mem::forget(std::mem::replace(
                &mut self.vec,
                Vec::with_capacity((ROOM / std::mem::size_of::<T>()).max(4)),
            ));
        } else {
            self.vec.reserve(1);
        }
    }

    /// The vector of the outputs.
    #[inline(always)]
    fn take(&mut self) -> Vec<T> {
        let mut vec = std::mem::take(&mut self.vec);
        if Self::ZERO_SIZED {
            // SAFETY: a vector of a zero-sized type has room for `usize::MAX`
            // values, and the first `count` are the ones that `push` took: a value
            // of a zero-sized type is no bytes, so it is there as soon as it is
            // counted. Each is dropped once, by the vector.
            unsafe { vec.set_len(std::mem::take(&mut self.count)) };
        }
        vec
    }
}

impl<T> Drop for Outputs<T> {
    #[inline(always)]
    fn drop(&mut self) {
        // Outputs left when the repetition fails are dropped as a vector would.
        if Self::ZERO_SIZED && self.count > 0 {
            drop(self.take());
        }
    }
}

/// Matches a rule repeatedly and yields the outputs in order; made by [`many0`],
/// [`many1`] and [`repeat`].
///
/// An iteration that succeeds without moving the position is kept and ends the
/// repetition once the minimum count is reached (see the crate documentation).
///
/// ```
/// use lor_vex::{many0, Many, Rule};
///
/// let spaces: Many<char> = many0(' ');
/// assert_eq!(spaces.parse("   ").unwrap().len(), 3);
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Many<R> {
    rule: R,
    min: usize,
    max: Option<usize>,
}

/// A rule that matches `rule` as often as it can, zero times or more.
///
/// ```
/// use lor_vex::{many0, Rule};
///
/// assert_eq!(many0('a').parse_prefix("aab").unwrap(), (vec!['a', 'a'], "b", 2));
/// assert_eq!(many0('a').parse_prefix("b").unwrap(), (vec![], "b", 0));
/// ```
pub fn many0<R>(rule: R) -> Many<R> {
    Many { rule, min: 0, max: None }
}

/// A rule that matches `rule` as often as it can, at least once; when the first
/// attempt fails, that is its error.
///
/// ```
/// use lor_vex::{many1, Rule};
///
/// assert_eq!(many1('a').parse("aaa").unwrap().len(), 3);
/// let err = many1('a').parse("b").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected 'a', found 'b'");
/// ```
pub fn many1<R>(rule: R) -> Many<R> {
    Many { rule, min: 1, max: None }
}

/// A rule that matches `rule` a number of times in `count`, as many as it can; if
/// it matches fewer times than the range allows, the failed attempt's error is the
/// error. It stops at the range's upper end and leaves the rest of the input.
///
/// # Panics
///
/// When `count` holds no number, such as `3..3` or `5..=2`.
///
/// ```
/// use lor_vex::{repeat, Rule};
///
/// let hex = '0'..='9';
/// assert_eq!(repeat(&hex, 2..=3).parse_prefix("12345").unwrap(), (vec!['1', '2', '3'], "45", 3));
/// assert!(repeat(&hex, 2..=3).parse("1").is_err());
/// assert_eq!(repeat(&hex, ..2).parse_prefix("99").unwrap().0, ['9']);
/// ```
pub fn repeat<R>(rule: R, count: impl RangeBounds<usize>) -> Many<R> {
    let min = match count.start_bound() {
        Bound::Included(&n) => Some(n),
        Bound::Excluded(&n) => n.checked_add(1),
        Bound::Unbounded => Some(0),
    };
    let max = match count.end_bound() {
        Bound::Included(&n) => Some(Some(n)),
        Bound::Excluded(&n) => n.checked_sub(1).map(Some),
        Bound::Unbounded => Some(None),
    };
    match (min, max) {
        (Some(min), Some(max)) if max.is_none_or(|max| min <= max) => Many { rule, min, max },
        _ => panic!("repeat: the count range holds no number"),
    }
}

name_of_inner!(Many<R>, rule);

impl<R> Many<R> {
    /// The loop of a repetition: `attempt` matches the rule once, on a cursor of
    /// its own, and keeps what it yields.
    ///
    /// The cursor lives in locals while the repetition runs, so that the loop
    /// can keep it in registers instead of the caller's memory. Each attempt
    /// gets a copy of its own, the only one whose address the rule sees: a rule
    /// that is not inlined then makes the copy live in memory, but not the
    /// cursor that the loop carries from one attempt to the next.
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn repeat_at<'input, T: ?Sized>(
        &self,
        input: &mut &'input T,
        index: &mut usize,
        mut attempt: impl FnMut(&R, &mut &'input T, &mut usize) -> Result<(), ParseError>,
    ) -> Result<usize, ParseError> {
        let (mut rest, mut at) = (*input, *index);
        let mut count = 0;
        while self.max.is_none_or(|max| count < max) {
            let (mut next, mut next_at) = (rest, at);
            match attempt(&self.rule, &mut next, &mut next_at) {
                // A match that did not move ends the repetition once it has its
                // minimum: another would match the same way.
                Ok(()) if next_at == at => {
                    count += 1;
                    (rest, at) = (next, next_at);
                    if count >= self.min {
                        break;
                    }
                }
                Ok(()) => {
                    count += 1;
                    (rest, at) = (next, next_at);
                }
                Err(err) => {
                    tracker::moved_to(at);
                    if count < self.min {
                        return Err(err);
                    }
                    break;
                }
            }
        }
        (*input, *index) = (rest, at);
        Ok(count)
    }

    /// The repetition as one run of its rule, where the rule can match itself
    /// in a loop of its own (see [`Rule::run_at`]); `None` where it cannot.
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn run<'input, T: ?Sized>(
        &self,
        input: &mut &'input T,
        index: &mut usize,
        outputs: Option<&mut Vec<R::Output>>,
    ) -> Option<Result<usize, ParseError>>
    where
        R: Rule<'input, T>,
    {
        let (count, rest, units) =
            self.rule.run_at(*input, *index, self.min, self.max.unwrap_or(usize::MAX), outputs)?;
        if count < self.min {
            // Where the run stopped, the next match failed: that is the error,
            // bare as every error of the pass that runs.
            return Some(Err(ParseError::bare(*index + units)));
        }
        *input = rest;
        *index += units;
        Some(Ok(count))
    }
}

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Many<R> {
    type Output = Vec<R::Output>;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        if Outputs::<R::Output>::COUNTED {
            // Outputs that are nothing, such as the `()` of a rule that yields
            // nothing: only their number, and no vector until the end, so that
            // nothing with a destructor lives while the repetition runs.
            let count = match self.run(input, index, None) {
                Some(result) => result?,
                None => {
                    stack::guard(*index);
                    self.repeat_at(input, index, |rule, input, index| {
                        std::mem::forget(rule.parse_at(input, index)?);
                        Ok(())
                    })?
                }
            };
            return Ok(Outputs::counted(count));
        }
        let mut vec = Vec::new();
        if let Some(result) = self.run(input, index, Some(&mut vec)) {
            return result.map(|_| vec);
        }
        let mut outputs = Outputs::new();
        stack::guard(*index);
        self.repeat_at(input, index, |rule, input, index| {
            outputs.push(rule.parse_at(input, index)?);
            Ok(())
        })?;
        Ok(outputs.take())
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
        if let Some(result) = self.run(input, index, None) {
            return result.map(drop);
        }
        stack::guard(*index);
        self.repeat_at(input, index, |rule, input, index| rule.skip_at(input, index)).map(drop)
    }

    #[inline]
    fn skip_run_at(&self, input: &mut &'input T, index: &mut usize) -> Option<Result<(), ParseError>> {
        self.run(input, index, None).map(|result| result.map(drop))
    }
}

/// Matches a list of a rule's matches with a separator between them, and yields
/// the outputs of the items; made by [`sep_by`] and [`sep_by1`].
///
/// ```
/// use lor_vex::{sep_by1, Rule, SepBy};
///
/// let path: SepBy<&str, char> = sep_by1("a", '.');
/// assert_eq!(path.parse("a.a.a").unwrap().len(), 3);
/// ```
#[derive(Debug, Clone, Copy)]
pub struct SepBy<R, S> {
    rule: R,
    sep: S,
    min: usize,
}

/// A rule that matches `rule`, then `sep` and `rule` as often as it can; or
/// nothing. A trailing separator (one without an item after it) is left in the
/// input. The separators' outputs are dropped.
///
/// ```
/// use lor_vex::{sep_by, Rule};
///
/// let digits = sep_by('0'..='9', ',');
/// assert_eq!(digits.parse_prefix("1,2,3").unwrap().0, ['1', '2', '3']);
/// assert_eq!(digits.parse_prefix("1,2,").unwrap(), (vec!['1', '2'], ",", 3));
/// assert_eq!(digits.parse_prefix("").unwrap().0, []);
/// ```
pub fn sep_by<R, S>(rule: R, sep: S) -> SepBy<R, S> {
    SepBy { rule, sep, min: 0 }
}

/// Like [`sep_by`], but with at least one item; when the first item fails, that
/// is its error.
///
/// ```
/// use lor_vex::{sep_by1, Rule};
///
/// assert_eq!(sep_by1("ab", ", ").parse("ab, ab").unwrap(), ["ab", "ab"]);
/// assert!(sep_by1("ab", ", ").parse("").is_err());
/// ```
pub fn sep_by1<R, S>(rule: R, sep: S) -> SepBy<R, S> {
    SepBy { rule, sep, min: 1 }
}

impl<R: NamedRule, S> NamedRule for SepBy<R, S> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        self.rule.name()
    }
}

impl<R, S> SepBy<R, S> {
    /// The loop of a list: `item` matches the rule once and keeps what it
    /// yields. One place calls it, for the first item and the others alike, so
    /// that a rule inlined here, and the place of its output, are there once.
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn list_at<'input, T: ?Sized>(
        &self,
        input: &mut &'input T,
        index: &mut usize,
        mut item: impl FnMut(&R, &mut &'input T, &mut usize) -> Result<(), ParseError>,
    ) -> Result<(), ParseError>
    where
        S: Rule<'input, T>,
    {
        let mut first = true;
        // Off the bare pass, the error that ends the list is dropped unread, and
        // so is every error made inside an item: it ends the item, or is dropped
        // in it. All but the first item's, when the list needs one.
        let here = stack::here();
        let mut dropping = pass::Dropping::NONE;
        if self.min == 0 && !here.fast() {
            dropping = pass::start_dropping(here);
        }
        let mut failed = false;
        loop {
            let before = (*input, *index);
            // A panic of the separator or the item ends an attempt started here
            // outside passes; held only across their calls, which costs the
            // bare pass less than across the whole loop.
            let unwinding = dropping.unwinding();
            let separated = if first { Ok(()) } else { self.sep.skip_at(input, index) };
            let matched = separated.and_then(|()| item(&self.rule, input, index));
            unwinding.returned();
            match matched {
                // A separator and an item that did not move end the list: another
                // would match the same way.
                Ok(()) if !first && *index == before.1 => break,
                Ok(()) => {
                    if first && self.min > 0 {
                        let here = stack::here_again();
                        if !here.fast() {
                            dropping = pass::start_dropping(here);
                        }
                    }
                    first = false;
                }
                Err(err) => {
                    (*input, *index) = before;
                    if first && self.min > 0 {
                        if !stack::here_again().fast() {
                            tracker::moved_to(*index);
                        }
                        return Err(err);
                    }
                    failed = true;
                    pass::list_ended(before.1);
                    break;
                }
            }
        }
        let here = stack::here_again();
        if !here.fast() {
            pass::attempt_ended(here, failed.then_some(*index));
        }
        dropping.end();
        Ok(())
    }
}

impl<'input, T: ?Sized, R: Rule<'input, T>, S: Rule<'input, T>> Rule<'input, T> for SepBy<R, S> {
    type Output = Vec<R::Output>;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        stack::guard(*index);
        let mut outputs = Outputs::new();
        self.list_at(input, index, |rule, input, index| {
            outputs.push(rule.parse_at(input, index)?);
            Ok(())
        })?;
        Ok(outputs.take())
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
        stack::guard(*index);
        self.list_at(input, index, |rule, input, index| rule.skip_at(input, index))
    }
}

/// Negative lookahead: succeeds where a rule fails; made by [`not`].
///
/// ```
/// use lor_vex::{not, Not, Rule};
///
/// let no_digit: Not<_> = not('0'..='9');
/// assert!(no_digit.parse_prefix("x").is_ok());
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Not<R>(R);

/// A rule that consumes nothing and yields `()` where `rule` does not match; where
/// it does, the error's cause is [`Unexpected`] with `rule`'s name.
///
/// The failures of `rule` are how the lookahead decides, so they are not recorded
/// as the parse's [furthest failure](crate::ParseError::furthest).
///
/// ```
/// use lor_vex::{not, pred, Rule};
///
/// // A keyword only when no identifier character follows it.
/// let keyword = ("if", not(pred(char::is_alphanumeric)));
/// assert!(keyword.parse_prefix("if x").is_ok());
/// let err = keyword.parse_prefix("iffy").unwrap_err();
/// assert_eq!(err.to_string(), "at 2: unexpected match");
/// ```
pub fn not<R>(rule: R) -> Not<R> {
    Not(rule)
}

impl<R> NamedRule for Not<R> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Not<R> {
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
        let before = (*input, *index);
        let here = stack::here();
        let mut dropping = pass::Dropping::NONE;
        let matched = {
            let _suspended = tracker::suspend();
            if !here.fast() {
                dropping = pass::start_dropping(here);
            }
            stack::guard(*index);
            let unwinding = dropping.unwinding();
            let matched = self.0.parse_at(input, index).is_ok();
            unwinding.returned();
            matched
        };
        let here = stack::here_again();
        if !here.fast() {
            pass::attempt_ended(here, Some(before.1));
        }
        // Its own error has its links where a direct call gets them.
        dropping.end();
        (*input, *index) = before;
        if matched {
            let cause = Unexpected { what: self.0.name() };
            return Err(ParseError::new(Some(Box::new(cause)), None, *index));
        }
        Ok(())
    }
}

/// Positive lookahead: matches a rule without consuming it; made by [`peek`].
///
/// ```
/// use lor_vex::{peek, Peek, Rule};
///
/// let ahead: Peek<char> = peek('(');
/// assert_eq!(ahead.parse_prefix("(").unwrap(), ('(', "(", 0));
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Peek<R>(R);

/// A rule that matches `rule` and yields its output, but leaves the cursor where it
/// was; it fails where `rule` fails. Like [`not`], it does not record the failures
/// of `rule` as the parse's [furthest failure](crate::ParseError::furthest).
///
/// ```
/// use lor_vex::{peek, Rule};
///
/// assert_eq!(peek("ab").parse_prefix("abc").unwrap(), ("ab", "abc", 0));
/// assert!(peek("ab").parse_prefix("ac").is_err());
/// ```
pub fn peek<R>(rule: R) -> Peek<R> {
    Peek(rule)
}

name_of_inner!(Peek<R>, 0);

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Peek<R> {
    type Output = R::Output;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        let before = (*input, *index);
        let output = {
            let _suspended = tracker::suspend();
            stack::guard(*index);
            self.0.parse_at(input, index)?
        };
        (*input, *index) = before;
        tracker::moved_to(*index);
        Ok(output)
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
        let before = (*input, *index);
        {
            let _suspended = tracker::suspend();
            stack::guard(*index);
            self.0.skip_at(input, index)?;
        }
        (*input, *index) = before;
        tracker::moved_to(*index);
        Ok(())
    }
}

/// Matches a rule without recording its failures for the furthest-failure report;
/// made by [`quiet`].
///
/// ```
/// use lor_vex::{many0, pred, quiet, Quiet, Rule};
///
/// let blanks: Quiet<_> = quiet(many0(pred(char::is_whitespace)));
/// assert_eq!(blanks.parse_prefix("  x").unwrap().2, 2);
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Quiet<R>(R);

/// A rule that matches, yields and fails as `rule` does, but whose failures (and
/// those of the rules inside it) are not recorded as the parse's
/// [furthest failure](crate::ParseError::furthest). For rules such as white space
/// or comments, which may stand almost anywhere: listing them among what was
/// expected would only hide the rest.
///
/// ```
/// use lor_vex::{many0, pred, quiet, Rule};
///
/// let loud = ('(', many0(' '), ')');
/// let err = loud.parse("( x").unwrap_err();
/// assert_eq!(err.to_string(), "at 2: expected one of ' ', ')', found 'x'");
///
/// let calm = ('(', quiet(many0(' ')), ')');
/// let err = calm.parse("( x").unwrap_err();
/// assert_eq!(err.to_string(), "at 2: expected ')', found 'x'");
/// ```
pub fn quiet<R>(rule: R) -> Quiet<R> {
    Quiet(rule)
}

name_of_inner!(Quiet<R>, 0);

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Quiet<R> {
    type Output = R::Output;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        let _suspended = tracker::suspend();
        self.0.parse_at(input, index)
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
        let _suspended = tracker::suspend();
        self.0.skip_at(input, index)
    }

    #[inline]
    fn run_at(
        &self,
        input: &'input T,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<Self::Output>>,
    ) -> Option<(usize, &'input T, usize)> {
        self.0.run_at(input, index, min, max, outputs)
    }
}

/// Matches a rule and yields its output passed through a function; made by
/// [`map`].
///
/// ```
/// use lor_vex::{map, Map, Rule};
///
/// let upper: Map<char, fn(char) -> char> = map('a', |c| c.to_ascii_uppercase());
/// assert_eq!(upper.parse("a").unwrap(), 'A');
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Map<R, F> {
    rule: R,
    f: F,
}

/// A rule that matches `rule` and yields `f` of its output.
///
/// A closure's parameter type usually needs writing out, as the input type is not
/// known where the closure is made.
///
/// ```
/// use lor_vex::{map, Rule};
///
/// let digit = map('0'..='9', |c: char| c as u32 - '0' as u32);
/// assert_eq!(digit.parse("7").unwrap(), 7);
/// ```
pub fn map<R, F>(rule: R, f: F) -> Map<R, F> {
    Map { rule, f }
}

name_of_inner!(Map<R, F>, rule);

impl<'input, T: ?Sized, R, F, U> Rule<'input, T> for Map<R, F>
where
    R: Rule<'input, T>,
    F: Fn(R::Output) -> U,
{
    type Output = U;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<U, ParseError>
    where
        'input: 'this,
    {
        self.rule.parse_at(input, index).map(&self.f)
    }
}

/// Matches a rule and yields the part of the input it consumed; made by
/// [`recognize`].
///
/// ```
/// use lor_vex::{many1, recognize, Recognize, Rule};
///
/// let word: Recognize<_> = recognize(many1('a'..='z'));
/// assert_eq!(word.parse("abc").unwrap(), "abc");
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Recognize<R>(R);

/// A rule that matches `rule` and yields the input it consumed instead of its
/// output. Needs an [`Input`] type (`str` or a slice).
///
/// If `rule` breaks the cursor contract, leaving the input longer than it found it
/// or at a place where it cannot be split, the error's cause is
/// [`InconsistentCursor`].
///
/// ```
/// use lor_vex::{many1, opt, recognize, Rule};
///
/// let number = recognize((opt('-'), many1('0'..='9')));
/// assert_eq!(number.parse_prefix("-12+3").unwrap(), ("-12", "+3", 3));
/// ```
pub fn recognize<R>(rule: R) -> Recognize<R> {
    Recognize(rule)
}

name_of_inner!(Recognize<R>, 0);

impl<R: NamedRule> Recognize<R> {
    /// What the rule consumed of `start`, having left `rest` of it.
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn head<'input, T: Input + ?Sized>(
        &self,
        start: &'input T,
        rest: &'input T,
        start_index: usize,
    ) -> Result<&'input T, ParseError> {
        match start.head_before(rest) {
            Some(head) => Ok(head),
            None => {
                let cause = Box::new(InconsistentCursor);
                Err(ParseError::new(Some(cause), self.0.name(), start_index))
            }
        }
    }
}

impl<'input, T: Input + ?Sized + 'input, R: Rule<'input, T>> Rule<'input, T> for Recognize<R> {
    type Output = &'input T;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<&'input T, ParseError>
    where
        'input: 'this,
    {
        let (start, start_index) = (*input, *index);
        // A run leaves the cursor where the code of this branch sees it, so
        // that the head is taken there with no check left (see
        // `Input::head_before`); the branches stay apart for that.
        if let Some(result) = self.0.skip_run_at(input, index) {
            result?;
            return self.head(start, input, start_index);
        }
        self.0.skip_at(input, index)?;
        self.head(start, input, start_index)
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
        self.parse_at(input, index).map(drop)
    }
}

/// A rule with a name of its own; made by [`named`].
///
/// ```
/// use lor_vex::{named, Named, NamedRule};
///
/// let comma: Named<char> = named("comma", ',');
/// assert_eq!(comma.name(), Some("comma"));
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Named<R> {
    name: &'static str,
    rule: R,
}

/// The rule `rule` under the name `name`: it parses and fails as `rule` does, but
/// a generated rule reports its failure under `name` (see [`NamedRule`]).
///
/// ```
/// use lor_vex::{many1, named, NamedRule};
///
/// let digits = named("digits", many1('0'..='9'));
/// assert_eq!(digits.name(), Some("digits"));
/// ```
pub fn named<R>(name: &'static str, rule: R) -> Named<R> {
    Named { name, rule }
}

impl<R> NamedRule for Named<R> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        Some(self.name)
    }
}

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Named<R> {
    type Output = R::Output;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        self.rule.parse_at(input, index)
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
        self.rule.skip_at(input, index)
    }

    #[inline]
    fn run_at(
        &self,
        input: &'input T,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<Self::Output>>,
    ) -> Option<(usize, &'input T, usize)> {
        self.rule.run_at(input, index, min, max, outputs)
    }
}

/// Tuples of rules are sequences: they match each rule in order and yield the
/// tuple of the outputs; the first rule that fails gives the error.
macro_rules! tuple_rule {
    ($($rule:ident $field:tt),+) => {
        impl<$($rule),+> NamedRule for ($($rule,)+) {
            #[inline]
    fn name(&self) -> Option<&'static str> {
                None
            }
        }

        impl<'input, T: ?Sized, $($rule: Rule<'input, T>),+> Rule<'input, T> for ($($rule,)+) {
            type Output = ($($rule::Output,)+);

            #[inline]
    fn parse_at<'cursor, 'this, 'index>(
                &'this self,
                input: &'cursor mut &'input T,
                index: &'index mut usize,
            ) -> Result<Self::Output, ParseError>
            where
                'input: 'this,
            {
                Ok(($(self.$field.parse_at(input, index)?,)+))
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
                $(self.$field.skip_at(input, index)?;)+
                Ok(())
            }
        }
    };
}

tuple_rule!(A 0);
tuple_rule!(A 0, B 1);
tuple_rule!(A 0, B 1, C 2);
tuple_rule!(A 0, B 1, C 2, D 3);
tuple_rule!(A 0, B 1, C 2, D 3, E 4);
tuple_rule!(A 0, B 1, C 2, D 3, E 4, F 5);
tuple_rule!(A 0, B 1, C 2, D 3, E 4, F 5, G 6);
tuple_rule!(A 0, B 1, C 2, D 3, E 4, F 5, G 6, H 7);

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::{Expected, Found, Mismatch};
    use crate::text::AnyChar;
    use crate::Eof;
    use Outcome::{Fails, Yields};

    /// What a rule did on one input: its output rendered by the test, and the
    /// cursor afterwards; or the position of its error.
    #[derive(Debug, PartialEq)]
    enum Outcome {
        Yields(String, &'static str, usize),
        Fails(usize),
    }

    /// Runs `rule` on `input` starting at position 10, rendering the output with
    /// `show`. On failure the cursor may be anywhere, so only the error's position
    /// is kept.
    fn run<R, O>(rule: &R, input: &'static str, show: impl Fn(O) -> String) -> Outcome
    where
        R: Rule<'static, str, Output = O>,
    {
        let mut rest = input;
        let mut index = 10;
        match rule.parse_at(&mut rest, &mut index) {
            Ok(output) => Yields(show(output), rest, index),
            Err(err) => Fails(err.index()),
        }
    }

    fn chars(output: Vec<char>) -> String {
        output.into_iter().collect()
    }

    struct Case {
        input: &'static str,
        want: Outcome,
    }

    fn check<R, O>(what: &str, rule: &R, show: impl Fn(O) -> String + Copy, cases: &[Case])
    where
        R: Rule<'static, str, Output = O>,
    {
        for case in cases {
            let got = run(rule, case.input, show);
            assert_eq!(got, case.want, "{what} on {:?}", case.input);
        }
    }

    #[test]
    fn opt_restores_after_a_partial_match() {
        check(
            "opt(\"ab\")",
            &opt(("a", "b")),
            |o: Option<(&str, &str)>| format!("{o:?}"),
            &[
                Case { input: "abc", want: Yields("Some((\"a\", \"b\"))".into(), "c", 12) },
                Case { input: "ac", want: Yields("None".into(), "ac", 10) },
                Case { input: "", want: Yields("None".into(), "", 10) },
            ],
        );
    }

    #[test]
    fn repetition_counts_and_restores() {
        // Items are "ab"; a lone "a" is a partial item that must be given back.
        let item = ("a", "b");
        let show = |o: Vec<(&str, &str)>| o.len().to_string();
        check(
            "many0",
            &many0(item),
            show,
            &[
                Case { input: "", want: Yields("0".into(), "", 10) },
                Case { input: "ababa", want: Yields("2".into(), "a", 14) },
                Case { input: "abx", want: Yields("1".into(), "x", 12) },
            ],
        );
        check(
            "many1",
            &many1(item),
            show,
            &[
                Case { input: "ab", want: Yields("1".into(), "", 12) },
                // The error is the failed item's, at its "b".
                Case { input: "a", want: Fails(11) },
                Case { input: "", want: Fails(10) },
            ],
        );
        check(
            "repeat 2..=3",
            &repeat(item, 2..=3),
            show,
            &[
                Case { input: "ab", want: Fails(12) },
                Case { input: "ababa", want: Yields("2".into(), "a", 14) },
                Case { input: "abababab", want: Yields("3".into(), "ab", 16) },
            ],
        );
        check(
            "repeat exactly 0",
            &repeat(item, 0..1),
            show,
            &[Case { input: "ab", want: Yields("0".into(), "ab", 10) }],
        );
        check("repeat 3..", &repeat(item, 3..), show, &[Case { input: "ababab", want: Yields("3".into(), "", 16) }]);
    }

    #[test]
    fn repetition_of_an_empty_match_ends() {
        let show = |o: Vec<Option<char>>| format!("{o:?}");
        check(
            "many0(opt)",
            &many0(opt('a')),
            show,
            &[
                Case { input: "", want: Yields("[None]".into(), "", 10) },
                Case { input: "aab", want: Yields("[Some('a'), Some('a'), None]".into(), "b", 12) },
            ],
        );
        check(
            "repeat(opt, 3..)",
            &repeat(opt('a'), 3..),
            show,
            &[Case { input: "ab", want: Yields("[Some('a'), None, None]".into(), "b", 11) }],
        );
        let show_units = |o: Vec<()>| o.len().to_string();
        check("many1(Eof)", &many1(Eof), show_units, &[Case { input: "", want: Yields("1".into(), "", 10) }]);
        check(
            "sep_by(Eof, opt)",
            &sep_by(Eof, opt(',')),
            show_units,
            &[Case { input: "", want: Yields("2".into(), "", 10) }],
        );
    }

    /// A zero-sized output that counts how often one is dropped.
    struct Token;

    thread_local! {
        static DROPPED: std::cell::Cell<usize> = const { std::cell::Cell::new(0) };
    }

    impl Drop for Token {
        fn drop(&mut self) {
            DROPPED.set(DROPPED.get() + 1);
        }
    }

    /// Matches `'a'` and yields a `Token`.
    struct Tokens;

    impl NamedRule for Tokens {
        fn name(&self) -> Option<&'static str> {
            None
        }
    }

    impl<'input> Rule<'input, str> for Tokens {
        type Output = Token;
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input str,
            index: &'index mut usize,
        ) -> Result<Token, ParseError>
        where
            'input: 'this,
        {
            'a'.parse_at(input, index).map(|_| Token)
        }
    }

    /// Parses `input` with `rule`, drops the outputs, and returns how many there
    /// were and how many tokens were dropped in all.
    fn tokens_of<R>(rule: &R, input: &'static str) -> (Option<usize>, usize)
    where
        R: Rule<'static, str, Output = Vec<Token>>,
    {
        DROPPED.set(0);
        let (mut rest, mut index) = (input, 0);
        let len = rule.parse_at(&mut rest, &mut index).ok().map(|outputs| outputs.len());
        (len, DROPPED.get())
    }

    #[test]
    fn zero_sized_outputs_are_all_there_and_each_dropped_once() {
        struct Case {
            what: &'static str,
            got: (Option<usize>, usize),
            len: Option<usize>,
            dropped: usize,
        }
        let cases = [
            Case { what: "many0", got: tokens_of(&many0(Tokens), "aaab"), len: Some(3), dropped: 3 },
            Case { what: "many1 of none", got: tokens_of(&many1(Tokens), "b"), len: None, dropped: 0 },
            // Three matched before the fourth failed: dropped with the failure.
            Case { what: "repeat 4..", got: tokens_of(&repeat(Tokens, 4..), "aaab"), len: None, dropped: 3 },
            Case { what: "repeat ..=2", got: tokens_of(&repeat(Tokens, ..=2), "aaab"), len: Some(2), dropped: 2 },
            Case { what: "sep_by", got: tokens_of(&sep_by(Tokens, ','), "a,a,a,"), len: Some(3), dropped: 3 },
            Case { what: "sep_by1 of none", got: tokens_of(&sep_by1(Tokens, ','), ","), len: None, dropped: 0 },
        ];
        for case in cases {
            assert_eq!(case.got, (case.len, case.dropped), "{}", case.what);
        }
    }

    #[test]
    fn outputs_of_no_size_without_a_destructor_are_counted() {
        // `()` needs no drop: the repetition counts its matches and makes the
        // vector at the end.
        let unit = map('a', |_| ());
        struct Case {
            what: &'static str,
            got: Result<(usize, &'static str, usize), usize>,
            want: Result<(usize, &'static str, usize), usize>,
        }
        let run = |rule: &dyn Rule<'static, str, Output = Vec<()>>, input: &'static str| {
            let (mut rest, mut index) = (input, 0);
            match rule.parse_at(&mut rest, &mut index) {
                Ok(outputs) => Ok((outputs.len(), rest, index)),
                Err(err) => Err(err.index()),
            }
        };
        let cases = [
            Case { what: "many0", got: run(&many0(&unit), "aaab"), want: Ok((3, "b", 3)) },
            Case { what: "many0 of none", got: run(&many0(&unit), "b"), want: Ok((0, "b", 0)) },
            Case { what: "many1 of none", got: run(&many1(&unit), "b"), want: Err(0) },
            Case { what: "repeat 4..", got: run(&repeat(&unit, 4..), "aaab"), want: Err(3) },
            Case { what: "repeat ..=2", got: run(&repeat(&unit, ..=2), "aaab"), want: Ok((2, "ab", 2)) },
            Case { what: "repeat 2..=3", got: run(&repeat(&unit, 2..=3), "aaaa"), want: Ok((3, "a", 3)) },
        ];
        for case in cases {
            assert_eq!(case.got, case.want, "{}", case.what);
        }
    }

    #[test]
    fn repeat_rejects_empty_ranges() {
        let empty: [(Bound<usize>, Bound<usize>); 4] = [
            (Bound::Included(3), Bound::Excluded(3)),
            (Bound::Included(5), Bound::Included(2)),
            (Bound::Unbounded, Bound::Excluded(0)),
            (Bound::Excluded(usize::MAX), Bound::Unbounded),
        ];
        for range in empty {
            let result = std::panic::catch_unwind(|| repeat('a', range));
            assert!(result.is_err(), "for {range:?}");
        }
    }

    #[test]
    fn separated_lists_leave_a_trailing_separator() {
        let list0 = sep_by('0'..='9', ", ");
        let list1 = sep_by1('0'..='9', ", ");
        let cases0 = [
            Case { input: "", want: Yields("".into(), "", 10) },
            Case { input: "x", want: Yields("".into(), "x", 10) },
            Case { input: "1", want: Yields("1".into(), "", 11) },
            Case { input: "1, 2, 3;", want: Yields("123".into(), ";", 17) },
            Case { input: "1, 2, ", want: Yields("12".into(), ", ", 14) },
            // A separator that is itself only partly there.
            Case { input: "1, 2,x", want: Yields("12".into(), ",x", 14) },
            Case { input: "1,2", want: Yields("1".into(), ",2", 11) },
        ];
        check("sep_by", &list0, chars, &cases0);
        let cases1 = [
            Case { input: "", want: Fails(10) },
            Case { input: ", 1", want: Fails(10) },
            Case { input: "4, 5", want: Yields("45".into(), "", 14) },
        ];
        check("sep_by1", &list1, chars, &cases1);
    }

    #[test]
    fn lookahead_consumes_nothing() {
        let show_unit = |(): ()| String::new();
        check(
            "not",
            &not("ab"),
            show_unit,
            &[
                Case { input: "ac", want: Yields("".into(), "ac", 10) },
                Case { input: "", want: Yields("".into(), "", 10) },
                Case { input: "abc", want: Fails(10) },
            ],
        );
        check(
            "peek",
            &peek(many1('a')),
            chars,
            &[Case { input: "aab", want: Yields("aa".into(), "aab", 10) }, Case { input: "b", want: Fails(10) }],
        );

        let err = not(named("Keyword", "if")).parse_prefix("if").unwrap_err();
        let cause = err.cause().unwrap().downcast_ref::<Unexpected>().unwrap();
        assert_eq!(*cause, Unexpected { what: Some("Keyword") });
        assert_eq!(err.to_string(), "at 0: unexpected Keyword");
    }

    #[test]
    fn recognize_yields_the_consumed_input() {
        let show = |s: &str| s.to_string();
        check(
            "recognize",
            &recognize((many0(AnyChar), Eof)),
            show,
            &[
                Case { input: "héllo", want: Yields("héllo".into(), "", 16) },
                Case { input: "", want: Yields("".into(), "", 10) },
            ],
        );
        check(
            "recognize(opt)",
            &recognize(opt("é")),
            show,
            &[
                Case { input: "éé", want: Yields("é".into(), "é", 12) },
                Case { input: "e", want: Yields("".into(), "e", 10) },
            ],
        );

        let tokens = [1, 2, 3, 9];
        let (run, rest, index) = recognize(many1(1..=3)).parse_prefix(&tokens[..]).unwrap();
        assert_eq!((run, rest, index), (&tokens[..3], &tokens[3..], 3));
    }

    /// Breaks the cursor contract by replacing the input with other text.
    struct Teleport(&'static str);
    impl NamedRule for Teleport {
        #[inline]
        fn name(&self) -> Option<&'static str> {
            Some("Teleport")
        }
    }
    impl<'input> Rule<'input, str> for Teleport {
        type Output = ();
        #[inline]
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input str,
            _index: &'index mut usize,
        ) -> Result<(), ParseError>
        where
            'input: 'this,
        {
            *input = self.0;
            Ok(())
        }
    }

    #[test]
    fn recognize_reports_a_broken_cursor_instead_of_panicking() {
        // Longer than before, and a length that ends inside 'é'.
        for (jump, input) in [("longer text", "ab"), ("xy", "éb")] {
            let err = recognize(Teleport(jump)).parse_prefix(input).unwrap_err();
            assert!(err.cause().unwrap().is::<InconsistentCursor>(), "for {input:?}");
            assert_eq!(err.name(), Some("Teleport"), "for {input:?}");
        }
    }

    #[test]
    fn tuples_are_sequences_and_fail_at_the_first_failing_rule() {
        let rule = ('a', "bc", '0'..='9');
        let (output, rest, index) = rule.parse_prefix("abc7!").unwrap();
        assert_eq!((output, rest, index), (('a', "bc", '7'), "!", 4));

        let err = rule.parse_prefix("abd7").unwrap_err();
        let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
        assert_eq!(*cause, Mismatch { expected: Expected::Literal("bc"), found: Found::Char('d') });
        assert_eq!(err.index(), 1);

        let eight = ('1', '2', '3', '4', '5', '6', '7', '8');
        assert_eq!(eight.parse("12345678").unwrap().7, '8');
    }

    #[test]
    fn names_come_from_the_wrapped_rule() {
        let inner = named("Item", 'x');
        let cases: [(&str, Option<&'static str>); 9] = [
            ("opt", opt(inner).name()),
            ("many0", many0(inner).name()),
            ("repeat", repeat(inner, 1..).name()),
            ("sep_by", sep_by(inner, ',').name()),
            ("peek", peek(inner).name()),
            ("map", map(inner, |c: char| c).name()),
            ("recognize", recognize(inner).name()),
            ("not", not(inner).name()),
            ("tuple", (inner, inner).name()),
        ];
        for (what, name) in cases {
            let want = if matches!(what, "not" | "tuple") { None } else { Some("Item") };
            assert_eq!(name, want, "for {what}");
        }
        assert_eq!(named("Outer", inner).name(), Some("Outer"));
        assert_eq!(sep_by('x', named("Comma", ',')).name(), None, "the separator's name is not used");
    }

    #[test]
    fn map_applies_to_the_output_only_on_success() {
        let value = map(many1('0'..='9'), |digits: Vec<char>| digits.len());
        assert_eq!(value.parse_prefix("123x").unwrap(), (3, "x", 3));
        assert!(value.parse_prefix("x").is_err());
    }
}
