//! The passes of a parse and what they leave behind.
//!
//! A *pass* ([`Session`]) is one run of [`Rule::parse`] or [`Rule::parse_prefix`]
//! over the input. A parse first runs a *bare* pass, in which errors keep only
//! their position and nothing is recorded, so that a parse that succeeds pays
//! for no tracking at all; only when that pass fails does it run again in a
//! *recording* pass, which records what the tracker describes and whose error
//! it returns. A pass saves the thread's state that was there (the pass of an
//! enclosing parse, when a rule parses again from inside a mapping function)
//! and starts a fresh one (see the table of the `state` module); when it ends,
//! it hands on what it recorded and puts the saved state back, also when the
//! parse panics.
//!
//! In the recording pass that follows a failed bare pass, most errors are made
//! only to be dropped unread. A list ([`sep_by`](crate::sep_by)) drops the error
//! of the item (or separator) that ends it, and every error made inside an item
//! either ends the item or is dropped within it: nothing made while a list runs
//! its items is read (but the first item's, when the list needs one), and the
//! whole document of a format made of nested lists is parsed inside one. A
//! negative lookahead ([`not`](crate::not)) drops the error of its rule too.
//! While such an attempt runs ([`start_dropping`]), errors are bare again, but
//! failures are still recorded as everywhere else in that pass; so the
//! expectations, the rejection and the error that the parse returns are the
//! same, and the links that nobody reads are not made. A [`memo`](fn@crate::memo)
//! rule keeps the links of what it caches, which it hands out again maybe where
//! it is read. Only that pass does this, and `parse_at` called outside passes
//! (below): a single pass
//! ([`Options::single_pass`](crate::Options::single_pass)) builds every link, for
//! hand-written rules that read the errors they get.
//!
//! That pass records from a floor: the furthest position at which a list of
//! the bare pass ended ([`list_ended`], once per list that a failure ends), a
//! position that the furthest failure is nearly always at or past, since a
//! list ends where its separator (or the item after one) failed. Failures
//! behind the floor are not recorded, at the cost of one comparison, so that
//! the rerun of a long document records only near its end. When the floor was
//! too far (no expectation at or past it, or a rejection behind it while none
//! was kept: the list ended inside a lookahead or a quiet rule, or the
//! rejection may be one the record keeps), the parse records once more from
//! the start ([`Session::misses`]); otherwise what is kept is what recording
//! from the start would keep, the event clock included, as it counts only
//! what is kept.
//!
//! Outside passes, where `parse_at` is called directly, errors have every link
//! and nothing is recorded, so the primitives run their full form; but the same
//! attempts of lists and negative lookaheads make errors that are dropped
//! unread, and a list may hold the whole input. There such an attempt runs as a
//! bare pass does ([`start_dropping`] to [`Dropping::end`]): errors are bare and
//! the primitives take their fast side, whose stack check is the thread's
//! floor, the one their full form checks there; nothing else tells the
//! difference, since nothing outside passes reads the end mark. The
//! combinator that starts it ends it, also when a panic unwinds through it
//! ([`Dropping::unwinding`]), so that the thread is outside passes again
//! wherever the panic is caught.
//!
//! The combinators tell that pass from the bare one with the check that the
//! primitives make first ([`stack::Here::fast`]): on its fast side, the bare
//! pass, they do no bookkeeping, not even the end mark, which nothing reads in
//! that pass. An optional rule and a repetition drop the errors of their last
//! attempts too, but they run far more often than lists: that check at each of
//! them cost the bare pass of the `bench_json` recognizer 1 to 4% more
//! instructions, so they build the links of their errors.
//!
//! [`Rule::parse`]: crate::Rule::parse
//! [`Rule::parse_prefix`]: crate::Rule::parse_prefix

use crate::memo;
use crate::record::{Expectations, Recorded, Rejection};
use crate::stack;
use crate::state::{
    self, BARE, BARE_BELOW, DROPPING, DROP_FRAME, DROP_STATE, END, EXPECTED, LIST_END, MAY_DROP, NO_DROPPING,
    OUTSIDE_PASSES, RECORDING, RECORDS, REJECTION,
};

/// Starts an attempt whose error the combinator at `frame` will drop unread: in
/// the recording pass after a bare one, errors are bare until
/// [`attempt_ended`]; outside passes, the attempt runs as a bare pass would
/// until the returned [`Dropping`] ends it. Elsewhere, or inside such an
/// attempt already, it changes nothing. Only for the slow side of the
/// combinator's check ([`stack::Here::fast`]), which the bare pass does not
/// take.
///
/// In the recording pass the combinator keeps no note of having started: the
/// state names the frame of the combinator that started it, and the end of an
/// attempt in that frame ends it. A combinator inlined into the frame of another
/// that started it may so end it early, and later errors of that attempt get
/// their links: correct, only slower. A panic that unwinds through the
/// combinator leaves errors bare; the pass then ends with the state still
/// dropping, which [`Session::left_dropping`] tells.
#[cold]
#[inline(never)]
pub(crate) fn start_dropping(frame: stack::Here) -> Dropping {
    match DROP_STATE.get() {
        MAY_DROP => {
            DROP_STATE.set(DROPPING);
            DROP_FRAME.set(frame.address());
            BARE_BELOW.set(if state::recording() { EXPECTED.with(Expectations::frontier) } else { usize::MAX });
        }
        OUTSIDE_PASSES if !BARE.get() => {
            BARE.set(true);
            BARE_BELOW.set(usize::MAX);
            stack::open_outside();
            return Dropping(true);
        }
        _ => {}
    }
    Dropping(false)
}

/// Whether [`start_dropping`] started an attempt outside passes, whose errors
/// are dropped unread: until [`Dropping::end`], the thread runs as in a bare
/// pass (errors bare, the primitives on their fast side, nothing recorded),
/// which no code outside the attempt sees. Only the combinator that started it
/// holds one that ends it; an attempt nested in it starts nothing. A panic
/// that unwinds through that combinator ends it there ([`Dropping::unwinding`]).
#[must_use]
pub(crate) struct Dropping(bool);

impl Dropping {
    /// Nothing started.
    pub(crate) const NONE: Dropping = Dropping(false);

    /// Ends what [`start_dropping`] started outside passes, if it did.
    #[inline(always)]
    pub(crate) fn end(self) {
        if self.0 {
            outside_attempt_ended();
        }
    }

    /// A guard to hold across the calls that the attempt makes, forgotten once
    /// they return ([`Unwinding::returned`]): only a panic drops it, which ends
    /// the attempt if this one started it.
    #[inline(always)]
    pub(crate) fn unwinding(&self) -> Unwinding {
        Unwinding(self.0)
    }
}

/// See [`Dropping::unwinding`].
pub(crate) struct Unwinding(bool);

impl Unwinding {
    /// The calls returned: nothing to end on the way out.
    #[inline(always)]
    pub(crate) fn returned(self) {
        std::mem::forget(self);
    }
}

impl Drop for Unwinding {
    #[inline]
    fn drop(&mut self) {
        if self.0 {
            outside_attempt_ended();
        }
    }
}

/// Ends an attempt that [`start_dropping`] started outside passes: the thread is
/// outside passes again, with errors that get every link.
#[cold]
#[inline(never)]
fn outside_attempt_ended() {
    BARE.set(false);
    BARE_BELOW.set(0);
    stack::close_outside();
}

/// Ends the attempt of the combinator at `frame`, off the bare pass: ends what
/// [`start_dropping`] started there, and sets the end mark to `gave_back`, where
/// a failed attempt gave the input back to.
#[cold]
#[inline(never)]
pub(crate) fn attempt_ended(frame: stack::Here, gave_back: Option<usize>) {
    if DROP_STATE.get() == DROPPING && DROP_FRAME.get() == frame.address() {
        DROP_STATE.set(MAY_DROP);
        BARE_BELOW.set(0);
    }
    if let Some(index) = gave_back {
        END.set(index);
    }
}

/// Notes that a list ended at `index`, where a failure ended it: once per
/// list, in the branch that a list takes once. The bare pass keeps nothing
/// else for the pass that may follow it; elsewhere nothing reads it.
#[inline(always)]
pub(crate) fn list_ended(index: usize) {
    LIST_END.set(LIST_END.get().max(index));
}

/// The passes of a parse: see [`Session`].
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub(crate) enum Pass {
    /// Errors are bare and nothing is recorded.
    Bare,
    /// Errors have every link and failures are recorded: a single pass.
    Recording,
    /// A recording pass after a failed bare one: errors that combinators drop
    /// unread are bare (see [`start_dropping`]).
    Rerun,
}

/// One pass of a parse; see the module documentation. Dropping it, also while
/// unwinding, puts back the state it found.
///
/// A bare pass records nothing, so it leaves the expectations and the rejection
/// of an enclosing session where they are (a recording session nested in it puts
/// back what it found).
pub(crate) struct Session {
    outer_bare: bool,
    outer_recording: u32,
    outer_drop_state: (u8, usize),
    outer_bare_below: usize,
    outer_end: usize,
    outer_list_end: usize,
    outer_record: Option<(Expectations, Option<(Rejection, u64)>)>,
    outer_stack: stack::Saved,
    outer_memo: memo::Saved,
    #[cfg(feature = "trace")]
    outer_trace: crate::trace::Saved,
}

impl Session {
    /// Saves the current state and starts a pass over `input`, which may use
    /// `stack` bytes of stack below this point (see [`stack`]) and has a cache of
    /// its own (see [`memo`](fn@crate::memo)). A recording pass records no
    /// failure below `floor` (see [`Session::misses`]).
    pub(crate) fn start<T: ?Sized>(pass: Pass, stack: usize, input: &T, floor: usize) -> Session {
        let record = pass != Pass::Bare;
        let drop_state = if pass == Pass::Rerun { MAY_DROP } else { NO_DROPPING };
        Session {
            outer_bare: BARE.replace(!record),
            outer_recording: RECORDING.replace(if record { RECORDS } else { 0 }),
            outer_drop_state: (DROP_STATE.replace(drop_state), DROP_FRAME.replace(0)),
            outer_bare_below: BARE_BELOW.replace(if record { 0 } else { usize::MAX }),
            outer_end: END.replace(0),
            outer_list_end: LIST_END.replace(0),
            outer_record: record
                .then(|| (EXPECTED.with(|kept| kept.replace(Expectations::from_floor(floor))), REJECTION.take())),
            outer_stack: stack::enter(stack, !record),
            outer_memo: memo::enter(input),
            #[cfg(feature = "trace")]
            outer_trace: crate::trace::enter_pass(input),
        }
    }

    /// Where this session ran out of stack, if it did.
    pub(crate) fn exceeded(&self) -> Option<usize> {
        stack::exceeded()
    }

    /// Whether errors are still dropped at the end of the pass: a panic unwound
    /// through a combinator in the middle of one of its attempts, and something
    /// caught it inside the parse. Errors made since then may have lost links
    /// that are read.
    pub(crate) fn left_dropping(&self) -> bool {
        state::dropped()
    }

    /// The furthest position at which a list of this bare pass ended, 0 if
    /// none did: where the furthest failure of the same parse is, most often,
    /// not behind, and where a recording pass may start to record.
    pub(crate) fn list_end(&self) -> usize {
        LIST_END.get()
    }

    /// Whether this recording pass, which started to record at a floor, may
    /// have lost what it would have recorded from the start: then the parse
    /// records again from the start.
    pub(crate) fn misses(&self) -> bool {
        EXPECTED.with(Expectations::misses)
    }

    /// Ends the session and returns what it recorded.
    pub(crate) fn finish(self) -> Recorded {
        let furthest = EXPECTED.with(Expectations::furthest);
        Recorded { furthest, rejection: REJECTION.take() }
    }
}

impl Drop for Session {
    fn drop(&mut self) {
        #[cfg(feature = "trace")]
        crate::trace::leave_pass(&mut self.outer_trace);
        memo::leave(&self.outer_memo);
        stack::leave(&self.outer_stack);
        if let Some((expected, rejection)) = self.outer_record.take() {
            EXPECTED.with(|kept| kept.replace(expected));
            REJECTION.set(rejection);
        }
        BARE.set(self.outer_bare);
        RECORDING.set(self.outer_recording);
        DROP_STATE.set(self.outer_drop_state.0);
        DROP_FRAME.set(self.outer_drop_state.1);
        BARE_BELOW.set(self.outer_bare_below);
        END.set(self.outer_end);
        LIST_END.set(self.outer_list_end);
    }
}
