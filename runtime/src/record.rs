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

use std::cell::Cell;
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

/// The expectations at the furthest position, and the event clock: the
/// thread's current ones live in the [state](crate::state), a pass's start
/// swaps them for empty ones and its end puts them back.
///
/// Every field is a cell, so that a failure updates the few it touches in
/// place: a borrow of the whole (a `RefCell`) would copy the expectation
/// through memory into a call that the borrow's closure does not get inlined
/// into, at every failure of a recording pass.
pub(crate) struct Expectations {
    /// The first `len` entries are the expectations at `index`, maybe with repeats.
    list: Cell<[Expected; RAW_EXPECTED]>,
    /// 0 before the first expectation.
    len: Cell<usize>,
    /// Whether `list` holds [`MAX_EXPECTED`] distinct ones, so that no more are
    /// taken at this position.
    full: Cell<bool>,
    index: Cell<usize>,
    /// What the input holds at `index`.
    found: Cell<Found>,
    /// What the first expectation at `index` said it found: for a lone literal, the
    /// first character that differs from it.
    first_found: Cell<Found>,
    /// Events so far: the clock that orders expectations against rejections.
    events: Cell<u64>,
    /// The event number of the latest expectation at `index`.
    expected_at: Cell<u64>,
    /// The position below which failures are not recorded: 0, or where a
    /// recording pass after a failed bare one starts to record, a guess of
    /// how far the parse got (see [`misses`](Self::misses)).
    floor: Cell<usize>,
    /// Whether a rejection came behind the floor while no expectation was
    /// kept: one that the record would keep without the floor, maybe.
    rejected_below: Cell<bool>,
}

impl Expectations {
    /// No expectation yet, and no event.
    pub(crate) const fn empty() -> Expectations {
        Expectations::from_floor(0)
    }

    /// No expectation yet, and no event; failures below `floor` are not
    /// recorded.
    pub(crate) const fn from_floor(floor: usize) -> Expectations {
        Expectations {
            list: Cell::new([Expected::End; RAW_EXPECTED]),
            len: Cell::new(0),
            full: Cell::new(false),
            // Where no expectation is kept, the position is the floor: a
            // failure behind it changes nothing.
            index: Cell::new(floor),
            found: Cell::new(Found::End),
            first_found: Cell::new(Found::End),
            events: Cell::new(0),
            expected_at: Cell::new(0),
            floor: Cell::new(floor),
            rejected_below: Cell::new(false),
        }
    }

    /// Puts `other` in place of these and returns them.
    pub(crate) fn replace(&self, other: Expectations) -> Expectations {
        Expectations {
            list: Cell::new(self.list.replace(other.list.into_inner())),
            len: Cell::new(self.len.replace(other.len.into_inner())),
            full: Cell::new(self.full.replace(other.full.into_inner())),
            index: Cell::new(self.index.replace(other.index.into_inner())),
            found: Cell::new(self.found.replace(other.found.into_inner())),
            first_found: Cell::new(self.first_found.replace(other.first_found.into_inner())),
            events: Cell::new(self.events.replace(other.events.into_inner())),
            expected_at: Cell::new(self.expected_at.replace(other.expected_at.into_inner())),
            floor: Cell::new(self.floor.replace(other.floor.into_inner())),
            rejected_below: Cell::new(self.rejected_below.replace(other.rejected_below.into_inner())),
        }
    }

    /// Whether an expectation at `index`, not behind the kept ones, starts a
    /// list of its own: the first one, or one past the kept position.
    #[inline(always)]
    pub(crate) fn starts_at(&self, index: usize) -> bool {
        self.len.get() == 0 || index > self.index.get()
    }

    /// Takes the first expectation at `index`, in place of the kept ones
    /// (where [`starts_at`](Self::starts_at) said yes).
    #[inline(always)]
    pub(crate) fn start(&self, index: usize, expected: Expected, here: Found, found: Found) {
        let events = self.events.get() + 1;
        self.events.set(events);
        self.slots()[0].set(expected);
        self.len.set(1);
        self.full.set(false);
        self.index.set(index);
        self.found.set(here);
        self.first_found.set(found);
        self.expected_at.set(events);
    }

    /// Takes one more expectation at the kept position.
    #[inline(always)]
    pub(crate) fn add(&self, expected: impl FnOnce() -> Expected) {
        let events = self.events.get() + 1;
        self.events.set(events);
        self.expected_at.set(events);
        if self.full.get() {
            return;
        }
        let len = self.len.get();
        match self.slots().get(len) {
            Some(slot) => {
                slot.set(expected());
                self.len.set(len + 1);
            }
            None => self.add_to_full_list(expected()),
        }
    }

    /// [`add`](Self::add) where the list has no room left: removes the repeats
    /// first. Out of line and cold: it runs once per [`RAW_EXPECTED`] repeats
    /// at one position, and inlined it would make every failure of a recording
    /// pass save and restore registers for the call.
    #[cold]
    #[inline(never)]
    fn add_to_full_list(&self, expected: Expected) {
        let len = self.remove_repeats();
        if !self.full.get() {
            self.slots()[len].set(expected);
            self.len.set(len + 1);
        }
    }

    /// Takes an expectation at `index`, which is not behind the kept position
    /// (the tracker tells those by that position alone, and neither calls this
    /// for them nor counts them as events: the clock orders only what may be
    /// kept).
    pub(crate) fn expect(&self, index: usize, expected: Expected, here: Found, found: Found) {
        if self.starts_at(index) {
            self.start(index, expected, here, found);
        } else if index == self.index.get() {
            self.add(|| expected);
        }
    }

    fn slots(&self) -> &[Cell<Expected>] {
        let list: &Cell<[Expected]> = &self.list;
        list.as_slice_of_cells()
    }

    /// Removes repeated expectations, keeping the first of each, and the ones past
    /// [`MAX_EXPECTED`]; sets `full` when that many are left; returns how many
    /// are left.
    fn remove_repeats(&self) -> usize {
        let mut list = self.list.get();
        let mut kept = 0;
        for i in 0..self.len.get() {
            let expected = list[i];
            if !list[..kept].contains(&expected) {
                list[kept] = expected;
                kept += 1;
            }
        }
        self.list.set(list);
        self.len.set(kept.min(MAX_EXPECTED));
        self.full.set(kept >= MAX_EXPECTED);
        self.len.get()
    }

    /// The position below which an expectation changes nothing: that of the
    /// kept ones, 0 before the first.
    #[inline(always)]
    pub(crate) fn frontier(&self) -> usize {
        self.index.get()
    }

    /// Counts an event that is not an expectation (a rejection) and returns its
    /// number.
    pub(crate) fn count_event(&self) -> u64 {
        let events = self.events.get() + 1;
        self.events.set(events);
        events
    }

    /// Whether a rejection whose match ended at `end` lies at least as far as the
    /// expectations; notes one behind the floor while none is kept.
    pub(crate) fn reached_by(&self, end: usize) -> bool {
        if self.len.get() == 0 {
            if end < self.floor.get() {
                self.rejected_below.set(true);
            }
            return true;
        }
        end >= self.index.get()
    }

    /// Whether the floor may have cost the record what it would hold without:
    /// no expectation at or past it (the furthest failure, if any, lay behind
    /// it), or a rejection behind it that might have been kept. Where neither
    /// happened, the furthest failure is at or past the floor, where
    /// everything was recorded, and every failure or rejection left out lay
    /// behind it: what is kept is what would be kept without the floor.
    pub(crate) fn misses(&self) -> bool {
        self.floor.get() > 0 && (self.len.get() == 0 || self.rejected_below.get())
    }

    /// The furthest failure that these expectations make, with the event number
    /// of the latest of them.
    pub(crate) fn furthest(&self) -> Option<(Furthest, u64)> {
        self.remove_repeats();
        let len = self.len.get();
        if len == 0 {
            return None;
        }
        let found = if len == 1 { self.first_found.get() } else { self.found.get() };
        let expected = self.list.get()[..len].to_vec();
        Some((Furthest { index: self.index.get(), expected, found }, self.expected_at.get()))
    }
}
