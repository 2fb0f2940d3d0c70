//! What a recording pass keeps: the expectations at the furthest position any
//! primitive failed at, with the clock that orders them against rejections, and
//! the values a parse's error reports from them ([`Furthest`], [`Rejection`]).
//! The [tracker](crate::tracker) fills them in; the [state](crate::state) holds
//! the thread's current ones.
//!
//! The expectations live in a fixed array, not a vector, so that the thread-local
//! that holds them needs no destructor: access to such a thread-local is a plain
//! load, without the check for a destructor to register that a vector would add to
//! every failure.

use std::fmt;

use crate::errors::{Expected, Found};

/// At most this many distinct expectations are kept for the furthest position;
/// later ones are dropped.
pub const MAX_EXPECTED: usize = 32;

/// How long the list of expectations may grow, repeats included, before they are
/// removed.
const RAW_EXPECTED: usize = 2 * MAX_EXPECTED;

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
        crate::errors::write_expected(f, &self.expected, self.found, &crate::errors::show_found)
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
pub(crate) struct Expectations {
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
    pub(crate) const EMPTY: Expectations = Expectations {
        list: [Expected::End; RAW_EXPECTED],
        len: 0,
        full: false,
        index: 0,
        found: Found::End,
        first_found: Found::End,
        events: 0,
        expected_at: 0,
    };

    #[inline(never)]
    pub(crate) fn expect(&mut self, index: usize, expected: Expected, here: Found, found: Found) {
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
    /// [`MAX_EXPECTED`]; sets `full` when that many are left. Out of line and
    /// cold: it runs once per [`RAW_EXPECTED`] repeats at one position, and
    /// inlined it would make [`expect`](Self::expect), which runs at every
    /// failure of a recording pass, save and restore six registers each time.
    #[cold]
    #[inline(never)]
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

    /// Counts an event that is not an expectation (a rejection) and returns its
    /// number.
    pub(crate) fn count_event(&mut self) -> u64 {
        self.events += 1;
        self.events
    }

    /// Whether a rejection whose match ended at `end` lies at least as far as the
    /// expectations.
    pub(crate) fn reached_by(&self, end: usize) -> bool {
        self.len == 0 || end >= self.index
    }

    pub(crate) fn into_furthest(mut self) -> Option<(Furthest, u64)> {
        self.remove_repeats();
        if self.len == 0 {
            return None;
        }
        let found = if self.len == 1 { self.first_found } else { self.found };
        let furthest = Furthest { index: self.index, expected: self.list[..self.len].to_vec(), found };
        Some((furthest, self.expected_at))
    }
}
