//! The furthest-failure tracker: while a parse runs, the primitives record every
//! failure into a per-thread state, so that a failed parse can say what it
//! expected at the furthest position that it reached, whichever alternative got
//! there.
//!
//! A *session* is one call of [`Rule::parse`] or [`Rule::parse_prefix`]: it saves
//! the state that was there (the session of an enclosing parse, when a rule parses
//! again from inside a mapping function) and starts a fresh one; when it ends, it
//! hands on what it recorded and puts the saved state back, also when the parse
//! panics. Outside a session nothing is recorded, so `parse_at` alone costs
//! nothing more than it did.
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
//!   is. It is a plain store into a thread-local cell: the only cost that the
//!   tracker adds to a successful parse.
//!
//! Lookahead ([`not`](crate::not), [`peek`](crate::peek)) and
//! [`quiet`](crate::quiet) suspend recording while their rule runs: failures there
//! are part of how the grammar decides, not something the input lacks.
//!
//! The expectations live in a fixed array, not a vector, so that the thread-local
//! that holds them needs no destructor: access to such a thread-local is a plain
//! load, without the check for a destructor to register that a vector would add to
//! every failure. The state is borrowed only for short updates that call no user
//! code; a rejection's message is formatted outside the borrow, since formatting
//! runs the user's `Display`, which may parse (and so start a session of its own).

use std::cell::{Cell, RefCell};
use std::error::Error;
use std::fmt;

use crate::errors::{Expected, Found};

/// At most this many distinct expectations are kept for the furthest position;
/// later ones are dropped.
pub const MAX_EXPECTED: usize = 32;

/// How long the list of expectations may grow, repeats included, before they are
/// removed.
const RAW_EXPECTED: usize = 2 * MAX_EXPECTED;

thread_local! {
    /// Whether failures are recorded: inside a session and not suspended.
    static RECORDING: Cell<bool> = const { Cell::new(false) };
    /// The end mark: where the latest successful primitive, or the latest give-back
    /// of a combinator, left the cursor.
    static END: Cell<usize> = const { Cell::new(0) };
    /// The expectations that the session has recorded so far.
    static EXPECTED: RefCell<Expectations> = const { RefCell::new(Expectations::EMPTY) };
    /// The rejection that the session keeps, with its event number.
    static REJECTION: RefCell<Option<(Rejection, u64)>> = const { RefCell::new(None) };
}

/// The failure that a parse got furthest with: what its primitives expected at the
/// furthest position any of them failed at, and what the input held there.
///
/// When one thing was expected there, `found` is what its own error says it found,
/// so that a literal names the first character that differs from it (`expected
/// "let", found 'x'` for `lex`); when several were, it is what the input holds at
/// the position, which is the same for all of them.
///
/// [`Rule::parse`](crate::Rule::parse) and
/// [`Rule::parse_prefix`](crate::Rule::parse_prefix) attach it to the error they
/// return (see [`ParseError::furthest`](crate::ParseError::furthest)). The
/// expectations are in the order they were first met, without repeats, and at most
/// 32. It displays like a [`Mismatch`](crate::errors::Mismatch) with the list:
///
/// ```
/// use lor_vex::errors::{Expected, Found};
/// use lor_vex::{opt, Rule};
///
/// // After "1", an optional '.' or the closing ';' could follow.
/// let number = ('1', opt('.'), ';');
/// let err = number.parse("1x").unwrap_err();
/// let furthest = err.furthest().unwrap();
/// assert_eq!(furthest.index, 1);
/// assert_eq!(furthest.expected, [Expected::Char('.'), Expected::Char(';')]);
/// assert_eq!(furthest.found, Found::Char('x'));
/// assert_eq!(furthest.to_string(), "expected one of '.', ';', found 'x'");
/// ```
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Furthest {
    /// The furthest position at which a primitive failed.
    pub index: usize,
    /// What the primitives that failed there expected, first met first.
    pub expected: Vec<Expected>,
    /// What was found instead: see above.
    pub found: Found,
}

impl fmt::Display for Furthest {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.expected.as_slice() {
            [one] => write!(f, "expected {one}")?,
            many => {
                f.write_str("expected one of ")?;
                for (i, expected) in many.iter().enumerate() {
                    if i > 0 {
                        f.write_str(", ")?;
                    }
                    write!(f, "{expected}")?;
                }
            }
        }
        write!(f, ", found {}", self.found)
    }
}

/// A rule that matched but whose match was rejected: the error of a `try_from`
/// mapping function (division by zero, a number too large), or any other cause that
/// is not one of this crate's.
///
/// `index` is where the rejected rule started, `end` where its match ended;
/// `message` is the cause's text. A parse keeps the rejection that ended furthest
/// (see [`ParseError::rejection`](crate::ParseError::rejection)).
///
/// ```
/// use lor_vex::{many1, recognize, NamedRule, ParseError, Rule};
///
/// /// Digits that must make an even number: a hand-written rule that rejects.
/// struct Even;
/// impl NamedRule for Even {
///     fn name(&self) -> Option<&'static str> {
///         Some("Even")
///     }
/// }
/// impl<'input> Rule<'input, str> for Even {
///     type Output = u64;
///     fn parse_at<'cursor, 'this, 'index>(
///         &'this self,
///         input: &'cursor mut &'input str,
///         index: &'index mut usize,
///     ) -> Result<u64, ParseError>
///     where
///         'input: 'this,
///     {
///         let start = *index;
///         let digits = recognize(many1('0'..='9')).parse_at(input, index)?;
///         match digits.parse::<u64>() {
///             Ok(n) if n % 2 == 0 => Ok(n),
///             _ => Err(ParseError::new(Some(lor_vex::Box::new("not an even number")), None, start)),
///         }
///     }
/// }
///
/// let err = ('[', Even, ']').parse("[137]").unwrap_err();
/// let rejection = err.rejection().unwrap();
/// assert_eq!((rejection.index, rejection.end), (1, 4));
/// assert_eq!(rejection.to_string(), "not an even number");
/// assert_eq!(err.to_string(), "at 1: not an even number");
/// ```
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Rejection {
    /// Where the rejected rule started.
    pub index: usize,
    /// Where its match ended.
    pub end: usize,
    /// The text of the cause.
    pub message: String,
}

impl fmt::Display for Rejection {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.message)
    }
}

/// What a session recorded, with the order of its events: a rejection and the
/// expectations at the furthest position each carry the number of the latest
/// event that touched them, so that a tie between them goes to the later one.
#[derive(Debug)]
pub(crate) struct Recorded {
    pub(crate) furthest: Option<(Furthest, u64)>,
    pub(crate) rejection: Option<(Rejection, u64)>,
}

/// The expectations at the furthest position, and the event clock.
#[derive(Clone, Copy)]
struct Expectations {
    /// The first `len` entries are the expectations at `index`, maybe with repeats.
    list: [Expected; RAW_EXPECTED],
    /// 0 before the first expectation.
    len: usize,
    /// Whether `list` holds [`MAX_EXPECTED`] distinct ones, so that no more are
    /// taken at this position.
    full: bool,
    index: usize,
    /// What the input holds at `index`.
    found: Found,
    /// What the first expectation at `index` said it found: for a lone literal, the
    /// first character that differs from it.
    first_found: Found,
    /// Events so far: the clock that orders expectations against rejections.
    events: u64,
    /// The event number of the latest expectation at `index`.
    expected_at: u64,
}

impl Expectations {
    const EMPTY: Expectations = Expectations {
        list: [Expected::End; RAW_EXPECTED],
        len: 0,
        full: false,
        index: 0,
        found: Found::End,
        first_found: Found::End,
        events: 0,
        expected_at: 0,
    };

    fn expect(&mut self, index: usize, expected: Expected, here: Found, found: Found) {
        self.events += 1;
        if self.len == 0 || index > self.index {
            self.list[0] = expected;
            self.len = 1;
            self.full = false;
            self.index = index;
            self.found = here;
            self.first_found = found;
            self.expected_at = self.events;
        } else if index == self.index {
            self.expected_at = self.events;
            if self.full {
                return;
            }
            if self.len == RAW_EXPECTED {
                self.remove_repeats();
                if self.full {
                    return;
                }
            }
            self.list[self.len] = expected;
            self.len += 1;
        }
    }

    /// Removes repeated expectations, keeping the first of each, and the ones past
    /// [`MAX_EXPECTED`]; sets `full` when that many are left.
    fn remove_repeats(&mut self) {
        let mut kept = 0;
        for i in 0..self.len {
            let expected = self.list[i];
            if !self.list[..kept].contains(&expected) {
                self.list[kept] = expected;
                kept += 1;
            }
        }
        self.len = kept.min(MAX_EXPECTED);
        self.full = kept >= MAX_EXPECTED;
    }

    /// Whether a rejection whose match ended at `end` lies at least as far as the
    /// expectations.
    fn reached_by(&self, end: usize) -> bool {
        self.len == 0 || end >= self.index
    }

    fn into_furthest(mut self) -> Option<(Furthest, u64)> {
        self.remove_repeats();
        if self.len == 0 {
            return None;
        }
        let found = if self.len == 1 { self.first_found } else { self.found };
        let furthest = Furthest { index: self.index, expected: self.list[..self.len].to_vec(), found };
        Some((furthest, self.expected_at))
    }
}

/// Whether a rejection whose match ended at `end` could still lead the report: no
/// expectation lies beyond it and no kept rejection ended further.
fn would_keep(end: usize) -> bool {
    EXPECTED.with_borrow(|expected| expected.reached_by(end))
        && REJECTION.with_borrow(|kept| kept.as_ref().is_none_or(|(kept, _)| end >= kept.end))
}

/// Whether failures are being recorded right now.
#[inline]
pub(crate) fn recording() -> bool {
    RECORDING.get()
}

/// Records that a primitive expected `expected` at `index`, where the input holds
/// `here`, and that its error says it found `found` (the same, but for a literal
/// that names the first character that differs).
#[inline]
pub(crate) fn expect(index: usize, expected: Expected, here: Found, found: Found) {
    if RECORDING.get() {
        EXPECTED.with_borrow_mut(|state| state.expect(index, expected, here, found));
    }
}

/// Sets the end mark: the cursor is now at `index` after a match or a give-back.
#[inline]
pub(crate) fn moved_to(index: usize) {
    END.set(index);
}

/// Records that a rule which started at `index` had its match rejected by `cause`.
pub(crate) fn reject(index: usize, cause: &(dyn Error + Send + Sync + 'static)) {
    if !RECORDING.get() {
        return;
    }
    let end = END.get().max(index);
    if !would_keep(end) {
        return;
    }
    let message = cause.to_string();
    let event = EXPECTED.with_borrow_mut(|state| {
        state.events += 1;
        state.events
    });
    if would_keep(end) {
        REJECTION.set(Some((Rejection { index, end, message }, event)));
    }
}

/// One tracked parse; see the module documentation. Dropping it, also while
/// unwinding, puts back the state it found.
pub(crate) struct Session {
    outer_recording: bool,
    outer_end: usize,
    outer_expected: Expectations,
    outer_rejection: Option<(Rejection, u64)>,
}

impl Session {
    /// Saves the current state and starts recording into a fresh one.
    pub(crate) fn start() -> Session {
        Session {
            outer_recording: RECORDING.replace(true),
            outer_end: END.replace(0),
            outer_expected: EXPECTED.replace(Expectations::EMPTY),
            outer_rejection: REJECTION.take(),
        }
    }

    /// Ends the session and returns what it recorded.
    pub(crate) fn finish(self) -> Recorded {
        let furthest = EXPECTED.with_borrow(|expected| expected.into_furthest());
        Recorded { furthest, rejection: REJECTION.take() }
    }
}

impl Drop for Session {
    fn drop(&mut self) {
        EXPECTED.set(self.outer_expected);
        REJECTION.set(self.outer_rejection.take());
        RECORDING.set(self.outer_recording);
        END.set(self.outer_end);
    }
}

/// Recording switched off until it is dropped, also while unwinding; made by
/// [`suspend`].
pub(crate) struct Suspended {
    was: bool,
}

/// Stops recording until the returned guard is dropped.
#[inline]
pub(crate) fn suspend() -> Suspended {
    Suspended { was: RECORDING.replace(false) }
}

impl Drop for Suspended {
    #[inline]
    fn drop(&mut self) {
        RECORDING.set(self.was);
    }
}
