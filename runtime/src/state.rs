//! The state of the parses running on this thread: every thread-local that a
//! parse reads or writes is declared here, and nowhere else. The modules that
//! give each value its meaning read and write it here; none of them keeps a
//! per-thread value of its own, and this module depends on none of them, only
//! on the plain values it holds ([`record`](crate::record)).
//!
//! A *pass* is one run of a rule over the whole input by [`Rule::parse`] or
//! [`Rule::parse_prefix`] ([`Session`] in the `pass` module). Starting one saves
//! the values it replaces (those of an enclosing pass, when a mapping function
//! parses, or of the thread outside passes) and ending it puts them back, also
//! when the parse panics; so every value below is the current pass's, and the
//! column "restored" says when the value an enclosing pass had comes back.
//!
//! | value | what | set by | restored |
//! |---|---|---|---|
//! | [`BARE`] | errors are bare: the first pass of a parse; outside passes, an attempt whose errors are dropped | a pass's start; `pass::start_dropping` outside passes | at the pass's end; the end of that attempt, also while unwinding |
//! | [`RECORDING`] | failures are recorded (unless suspended) | a pass's start; `tracker::suspend` (lookahead, `quiet`) | at the pass's end; a suspension's end |
//! | [`END`] | the end mark: where the latest match or give-back left the cursor | primitives that match, combinators that give input back (`tracker::moved_to`, `pass::attempt_ended`), a `memo` replay | at the pass's end |
//! | [`EXPECTED`] | the expectations at the furthest position, the event clock, the position below which failures are not recorded | `tracker::expect`, `tracker::reject`; emptied at the start of a recording pass | at the end of a recording pass (a bare pass leaves them alone) |
//! | [`LIST_END`] | the furthest position at which a list of the bare pass ended | `pass::list_ended` (`sep_by`, where a failure ends the list); 0 at a pass's start | at the pass's end |
//! | [`REJECTION`] | the furthest rejection, with its event number | `tracker::reject`; emptied at the start of a recording pass | as [`EXPECTED`] |
//! | [`DROP_STATE`] | whether errors that will be dropped unread are bare: [`NO_DROPPING`], [`MAY_DROP`], [`DROPPING`]; [`OUTSIDE_PASSES`] outside passes | a pass's start; `pass::start_dropping` and `pass::attempt_ended` (`sep_by`, `not`); `memo` while a cached rule runs | at the pass's end; at the end of the cached rule |
//! | [`BARE_BELOW`] | where a primitive's failure starts to need more than a bare error: `usize::MAX` in a bare pass and outside passes in an attempt whose errors are dropped, the kept expectations' position while errors are dropped in a recording pass | a pass's start; `pass::start_dropping`, `pass::attempt_ended`, the end of an attempt outside passes; `tracker::record`; `memo` while a cached rule runs | at the pass's end; at the end of the cached rule |
//! | [`DROP_FRAME`] | the stack frame of the combinator whose attempt is [`DROPPING`] | with [`DROP_STATE`] | with [`DROP_STATE`] |
//! | [`LIMIT`] | what the primitives' fast path compares the stack pointer with | `stack::enter` at a pass's start; growing onto a segment and back; `usize::MAX` once the budget is exceeded; outside passes, `stack::open_outside` with [`BARE`] | `stack::leave` at the pass's end; `stack::close_outside` with [`BARE`] |
//! | [`CHECK`] | what a check off the fast path compares the stack pointer with | as [`LIMIT`]; outside passes, the first check on the thread (the floor of its stack), `stack::open_outside` and `stack::with_room` | as [`LIMIT`]; `stack::with_room`'s end |
//! | [`GUARD`] | what the combinators compare the stack pointer with before they call the rule they wrap | as [`LIMIT`] | as [`LIMIT`] |
//! | [`STACK`] | the stack state of the current pass ([`StackPass`]): its budget, where it ran out | `stack::enter`; the check that finds the stack exhausted | as [`LIMIT`] |
//! | [`ON`] | the stack that code runs on ([`OnStack`]): the thread's, found on the first check, or a parse's segment | the first check or pass on the thread; a parse moving to a segment | when the parse leaves the segment |
//! | [`MEMO_INPUT`] | the addresses of the current pass's input | `memo::enter` at a pass's start | `memo::leave` at the pass's end |
//! | [`MEMO_TABLE`] | the `memo` cache of the current pass, made at its first entry | `memo` | `memo::leave`, which drops the pass's table first |
//! | [`TRACE`] | the trace of the thread: depth, counts, the text of the pass | the `trace` module's attempts and passes | its lines at the pass's end; depth at an attempt's end, also while unwinding |
//! | [`KEPT_SLOTS`] | freed memory of error links, kept for the next links | dropping and making an error with a link | never: the thread's, freed when it ends |
//!
//! Every value but [`TRACE`] and [`KEPT_SLOTS`] (which the thread-local
//! machinery drops with the thread) is built by a `const` initializer and needs
//! no destructor, so each access is a plain load or store of a thread-local
//! address, without a check for a destructor to register. The values whose type
//! belongs to a module above this one are declared here by what that module
//! needs of them: the memo table as an untyped pointer that only `memo` reads
//! and makes; the trace's state ([`TraceState`], [`Lines`]) and the free list of
//! error links ([`FreeSlots`], whose `Drop` is with the allocator of links) as
//! plain fields, their behaviour in their own modules.
//!
//! [`Rule::parse`]: crate::Rule::parse
//! [`Rule::parse_prefix`]: crate::Rule::parse_prefix
//! [`Session`]: crate::pass::Session

use std::cell::{Cell, RefCell};

use crate::record::{Expectations, Rejection};

/// [`RECORDING`] where failures are recorded.
pub(crate) const RECORDS: u32 = 1;
/// What a suspension adds to [`RECORDING`]: an even number, so that the value
/// says `RECORDS` again only once every suspension has ended.
pub(crate) const SUSPENSION: u32 = 2;

/// Every error gets its links: outside the recording pass after a bare one.
pub(crate) const NO_DROPPING: u8 = 0;
/// The recording pass after a bare one, outside attempts whose errors are dropped.
pub(crate) const MAY_DROP: u8 = 1;
/// Inside such an attempt: errors are bare.
pub(crate) const DROPPING: u8 = 2;
/// Outside passes (`parse_at` called directly): such an attempt runs as a bare
/// pass, with [`BARE`] set and the primitives' fast path open (see
/// `pass::start_dropping`).
pub(crate) const OUTSIDE_PASSES: u8 = 3;

thread_local! {
    /// Whether errors are bare: during the first pass of a parse, and outside
    /// passes inside an attempt whose errors are dropped unread.
    pub(crate) static BARE: Cell<bool> = const { Cell::new(false) };
    /// Whether failures are recorded: [`RECORDS`] inside a recording pass and
    /// not suspended. A pass starts it at [`RECORDS`] or 0, and each
    /// suspension (lookahead, `quiet`) adds [`SUSPENSION`] while it lasts, so
    /// that a suspension is one addition and one subtraction, whatever the
    /// pass, and remembers nothing.
    pub(crate) static RECORDING: Cell<u32> = const { Cell::new(0) };
    /// The end mark: where the latest successful primitive, or the latest give-back
    /// of a combinator, left the cursor.
    pub(crate) static END: Cell<usize> = const { Cell::new(0) };
    /// The expectations that the pass has recorded so far.
    pub(crate) static EXPECTED: Expectations = const { Expectations::empty() };
    /// The furthest position at which a list of the bare pass ended: the
    /// recording pass that follows a failed bare one records from there (see
    /// the `pass` module).
    pub(crate) static LIST_END: Cell<usize> = const { Cell::new(0) };
    /// The rejection that the pass keeps, with its event number.
    pub(crate) static REJECTION: RefCell<Option<(Rejection, u64)>> = const { RefCell::new(None) };
    /// Whether errors that will be dropped unread are made bare: [`NO_DROPPING`],
    /// [`MAY_DROP`] or [`DROPPING`] in a pass, [`OUTSIDE_PASSES`] outside them.
    pub(crate) static DROP_STATE: Cell<u8> = const { Cell::new(OUTSIDE_PASSES) };
    /// The frame of the combinator whose attempt is [`DROPPING`].
    pub(crate) static DROP_FRAME: Cell<usize> = const { Cell::new(0) };
    /// A primitive's failure at a position below this makes a bare error and
    /// records nothing, which the primitive tells by this one comparison:
    /// `usize::MAX` in a bare pass, and outside passes inside an attempt whose
    /// errors are dropped; in a recording pass, inside such an attempt, the
    /// position of the kept expectations (`usize::MAX` where the attempt
    /// started while recording was suspended, as a lookahead's does); 0
    /// elsewhere. It may be lower than that, never higher: a lower value only
    /// sends a failure to the full check. A quiet rule leaves it alone: its
    /// failures behind the kept position need no more either, and those past
    /// it are few.
    pub(crate) static BARE_BELOW: Cell<usize> = const { Cell::new(0) };

    /// What the fast path compares the stack pointer with: the limit of the
    /// current pass while it is a bare pass, `usize::MAX` (every check takes
    /// the slow path) otherwise: in a recording pass, outside passes (but for
    /// an attempt there whose errors are dropped, where it is the thread's
    /// floor), and once a pass's budget is exceeded.
    pub(crate) static LIMIT: Cell<usize> = const { Cell::new(usize::MAX) };
    /// What a check off the fast path compares the stack pointer with: the limit
    /// of the current pass, in either pass, or outside passes the thread's
    /// floor; `usize::MAX` until the floor is known and once a pass's budget
    /// is exceeded.
    pub(crate) static CHECK: Cell<usize> = const { Cell::new(usize::MAX) };
    /// What the combinators compare the stack pointer with before they call
    /// the rule they wrap: the limit of the current pass; `usize::MAX` (every
    /// call takes the slow path) once the budget is exceeded or while a pass is
    /// diagnosed; 0 outside passes.
    pub(crate) static GUARD: Cell<usize> = const { Cell::new(0) };
    /// The stack state of the current pass; [`StackPass::OUTSIDE`] outside passes.
    pub(crate) static STACK: Cell<StackPass> = const { Cell::new(StackPass::OUTSIDE) };
    /// The stack that code runs on; all zero until the thread's is known.
    pub(crate) static ON: Cell<OnStack> = const { Cell::new(OnStack { low: 0, high: 0, floor: 0 }) };

    /// The input of the current pass, as the range of its bytes' addresses; `None`
    /// outside passes.
    pub(crate) static MEMO_INPUT: Cell<Option<(usize, usize)>> = const { Cell::new(None) };
    /// The memo table of the current pass, owned by the pass; null until its
    /// first entry. Its type is `memo`'s own, which only that module reads.
    pub(crate) static MEMO_TABLE: Cell<*mut ()> = const { Cell::new(std::ptr::null_mut()) };

    /// The trace's state on this thread.
    pub(crate) static TRACE: RefCell<TraceState> = const {
        RefCell::new(TraceState {
            depth: 0,
            shown: 0,
            stopped: false,
            seen: 0,
            muted: false,
            passes: 0,
            lines: None,
            buffer: String::new(),
        })
    };

    /// The thread's free slots of error links.
    pub(crate) static KEPT_SLOTS: FreeSlots =
        const { FreeSlots { first: Cell::new(std::ptr::null_mut()), count: Cell::new(0) } };
}

/// Whether a primitive's failure at `index` makes a bare error and records
/// nothing (see [`BARE_BELOW`]); when not, it may still (the full check says).
#[inline(always)]
pub(crate) fn bare_at(index: usize) -> bool {
    index < BARE_BELOW.get()
}

/// Whether errors are bare right now: during the first pass of a parse (and
/// outside passes inside an attempt whose errors are dropped).
#[inline(always)]
pub(crate) fn bare() -> bool {
    BARE.get()
}

/// Whether failures are being recorded right now.
#[inline]
pub(crate) fn recording() -> bool {
    RECORDING.get() == RECORDS
}

/// Whether the errors made right now will be dropped unread, so that they may be
/// bare (see the `pass` module); failures are recorded all the same.
#[inline]
pub(crate) fn dropped() -> bool {
    DROP_STATE.get() == DROPPING
}

/// The trace's state on one thread (see the `trace` module, which gives it its
/// behaviour).
pub(crate) struct TraceState {
    /// Traced attempts open on this thread.
    pub(crate) depth: usize,
    /// Lines the current parse has shown, against the event limit.
    pub(crate) shown: usize,
    /// Whether the current parse reached the event limit.
    pub(crate) stopped: bool,
    /// Events of this thread so far, shown or not.
    pub(crate) seen: u64,
    /// Whether lines are muted: in the recording pass after a failed first pass.
    pub(crate) muted: bool,
    /// Passes open on this thread.
    pub(crate) passes: usize,
    /// The lines of the current pass's input, when it is text.
    pub(crate) lines: Option<Lines>,
    /// The line being written.
    pub(crate) buffer: String,
}

/// Where the lines of a text start and where its characters take more than one
/// byte: enough to turn a byte offset into a line and a column in characters,
/// as [`line_col`](fn@crate::line_col) does, without the text (see the `trace`
/// module).
#[derive(Debug)]
pub(crate) struct Lines {
    /// The address of the text's first byte and its length: positions are
    /// written as `line:column` only for input inside this text.
    pub(crate) start: usize,
    pub(crate) len: usize,
    /// The offset of every line's first byte: 0, then one after each `'\n'`.
    pub(crate) line_starts: Vec<usize>,
    /// The offset of every byte that continues a character (not its first).
    pub(crate) continuations: Vec<usize>,
}

/// A thread's free slots of error links: a list through the slots' first words.
/// Its `Drop`, which hands them back to the allocator when the thread ends, is
/// with the allocator of links, which knows their layout.
pub(crate) struct FreeSlots {
    pub(crate) first: Cell<*mut FreeSlot>,
    pub(crate) count: Cell<usize>,
}

/// A free slot: the memory of a link, holding the next free slot.
pub(crate) struct FreeSlot {
    pub(crate) next: *mut FreeSlot,
}

/// A stack that code runs on (see the `stack` module): its bounds, and the
/// lowest address that a check lets a parse reach on it.
#[derive(Debug, Clone, Copy)]
pub(crate) struct OnStack {
    /// The lowest and the highest address; both 0 where the thread's bounds
    /// are not known.
    pub(crate) low: usize,
    pub(crate) high: usize,
    /// `low` plus the reserve; 0 until the thread's stack is known.
    pub(crate) floor: usize,
}

/// The stack state of a pass (see the `stack` module). Depths are bytes of
/// stack below the point where the pass started.
#[derive(Debug, Clone, Copy)]
pub(crate) struct StackPass {
    /// Whether a pass runs.
    pub(crate) active: bool,
    /// Whether it is a bare pass.
    pub(crate) bare: bool,
    /// Where the pass started: depth 0.
    pub(crate) top: usize,
    /// The depth the pass may reach: its budget.
    pub(crate) cap: usize,
    /// The lowest stack pointer at which a primitive may run.
    pub(crate) limit: usize,
    /// Whether the limit is the end of the stack, before the budget.
    pub(crate) by_stack: bool,
    /// Where the budget was exceeded, or `usize::MAX`.
    pub(crate) exceeded: usize,
    /// The position whose recursion the pass measures, or `usize::MAX`; the
    /// depth of the latest check before it; the depth the recursion took from
    /// there to where the stack ran out.
    pub(crate) diagnose: usize,
    pub(crate) below: usize,
    pub(crate) stretch: usize,
}

impl StackPass {
    /// Outside passes.
    pub(crate) const OUTSIDE: StackPass = StackPass {
        active: false,
        bare: false,
        top: 0,
        cap: 0,
        limit: 0,
        by_stack: false,
        exceeded: usize::MAX,
        diagnose: usize::MAX,
        below: 0,
        stretch: 0,
    };
}
