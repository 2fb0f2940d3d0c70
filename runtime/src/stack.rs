//! The stack of a parse: deep input parses as deep as the budget allows, on
//! whatever stack the parse is called on, and beyond that is an error, never a
//! stack overflow.
//!
//! Rules recurse as deep as the input nests, and the code that `define`
//! generates cannot count levels; but every primitive of this crate first
//! compares the stack pointer with a per-thread limit, and so do the
//! combinators before they call the rule they wrap.
//!
//! **Inside a pass** of [`Rule::parse`](crate::Rule::parse) or
//! [`Rule::parse_prefix`](crate::Rule::parse_prefix) the budget
//! ([`Options::stack`](crate::Options::stack)) is the cap on the stack of the
//! whole parse, counted in bytes below the point where its pass started:
//!
//! - The parse runs on the stack it is called on when that has at least
//!   [`ROOM`] left above its [`RESERVE`] ([`with_room`]); on a thread with less,
//!   or on a stack whose bounds the thread does not know (a coroutine's, or a
//!   segment of another library's), it moves to a segment of its own first,
//!   with room for the whole budget (see the `segment` module: mapped memory
//!   with a guard region below it, of which only the pages the parse touches
//!   take memory, unmapped when the parse returns or unwinds).
//! - The limit of a pass is its budget below its start, or the end of its
//!   stack (less the reserve) where that comes first. A pass that runs out of
//!   its stack before its budget makes the parse start again, once, on a
//!   segment with room for the budget ([`again_on_segment`]). So a parse that
//!   fits on the stack it is called on pays nothing for the growth, not even a
//!   check; a deeper one pays for its first try, at most a stack's worth, and
//!   its rules and mappings run again, as they do for the second pass of a
//!   parse that fails. Every value that the parse makes and drops is dropped
//!   on the stack it was made on.
//! - Where the stack runs out, the first check there makes the budget
//!   *exceeded*: every later check of the pass fails at once (a primitive with
//!   the depth error) and the parse unwinds without trying alternatives at
//!   depth. A rule between that turns the failure into a match (`opt`, `not`, a
//!   rule of the user's that catches errors) cannot make the recursion go on: a
//!   check more than [`UNWIND_MARGIN`] below the limit [`unwind`]s the pass,
//!   which [`catching`] turns into the depth error. The combinators that call a
//!   rule check too ([`guard`]: one comparison), so that a recursion of
//!   combinators alone, with no primitive on the way, ends the same way. So no
//!   grammar and no input overflows the stack, as long as the recursion runs a
//!   primitive or a combinator of this crate; a rule that calls itself with
//!   nothing between (`L { n } = _ L { n: self.n }`) is refused by `define!`.
//! - A pass that ran out of its budget runs once more with every check on its
//!   slow path ([`diagnose`]), which notes the depth of the latest check before
//!   the position where the stack ran out. If the recursion took
//!   [`LEFT_RECURSION`] bytes or more from there, no rule consumed input all
//!   that way: the error is [`LeftRecursion`](crate::errors::LeftRecursion) at
//!   that position, else [`TooDeep`](crate::errors::TooDeep). A parse that
//!   succeeds never runs it.
//! - A pass started inside another one (from a mapping function) stays on the
//!   stack of the other and within what the other has left.
//!
//! **Outside passes** (`parse_at` called directly) there is no budget and no
//! growth: the limit is the floor of the stack that the code runs on (the
//! thread's, found once from the system: Linux `pthread_getattr_np`, macOS
//! `pthread_get_stackaddr_np`; where the bounds are not known, [`FALLBACK`]
//! below the first check), and a failure there is an ordinary one, which the
//! rules around it handle as any other, trying their other alternatives. On a
//! stack the thread does not know, that floor is the thread's own, so every
//! check there may fail. `Rule::parse` is the form that is safe on any input.
//!
//! The limits are thread-locals of the `state` module, which says who sets each.
//! A check is a read of the stack pointer, a thread-local load and a
//! comparison; only where that says no does the slow path run, which finds the
//! thread's bounds on its first call on a thread or makes an exceeded budget
//! final.
//!
//! A second limit is the switch of the primitives' fast path: it is the
//! pass's limit only during a bare pass (the first pass of a parse, whose
//! errors keep only their position and which records nothing), and `usize::MAX`
//! in a recording pass, outside passes and once a budget is exceeded; outside
//! passes, an attempt whose errors are dropped unread runs as a bare pass, with
//! the thread's floor as that limit ([`open_outside`]). So a
//! primitive that passes [`Here::fast`] knows, from that one load, that the
//! stack has room *and* that its failure is a bare error and nothing is
//! recorded: it makes the error without looking at the pass, and does not set
//! the tracker's end mark, which only a recording pass reads. Where it says no,
//! the primitive runs its full form, which checks the stack at the same point
//! ([`Here::check`]).
//!
//! Where the target has no stack switch (see the `segment` module), a parse
//! stays on the stack it is called on: the budget is capped by that stack, as
//! the checks stop [`RESERVE`] before its end.

use crate::parse_error::ParseError;
use crate::segment::{self, Segment};
use crate::state::{OnStack, StackPass, CHECK, GUARD, LIMIT, ON, STACK};

/// Stack left free below the deepest point a parse may reach, on every stack it
/// runs on: room for what runs between two checks (the rules between two
/// primitives, mapping functions, the allocator) and for a panic's unwinding
/// and message.
pub(crate) const RESERVE: usize = 128 << 10;

/// Where the thread's stack bounds cannot be read: how much stack a thread is
/// assumed to have below the point of its first check.
pub(crate) const FALLBACK: usize = 256 << 10;

/// The least room a parse starts with on the stack it is called on (or its
/// budget, when that is smaller); with less, or on a stack whose bounds are not
/// known, it starts on a segment of its own, with room for its whole budget.
pub(crate) const ROOM: usize = 256 << 10;

/// Room that a segment of a parse has above its budget: for the frames between
/// the segment's top and the point where the parse's passes start.
const SLACK: usize = 64 << 10;

/// How far below the limit a recursion may go on after the stack ran out
/// before it is unwound (see [`unwind`]): half the reserve.
const UNWIND_MARGIN: usize = RESERVE / 2;

/// A recursion that took at least this much stack at the position where the
/// stack ran out, without consuming input, is reported as left recursion.
pub(crate) const LEFT_RECURSION: usize = 256 << 10;

/// No position: the budget of the pass has not been exceeded; no diagnosis.
const NONE: usize = usize::MAX;

/// The payload of the unwinding that ends a parse whose recursion went on after
/// its stack ran out (see [`unwind`]); caught by [`catching`].
struct DepthUnwind;

/// The current stack pointer (an address inside the current frame where the
/// architecture has no cheap way to read it).
#[inline(always)]
pub(crate) fn stack_pointer() -> usize {
    #[cfg(target_arch = "x86_64")]
    {
        let sp: usize;
        // SAFETY: reads a register; touches no memory, the stack or the flags.
        unsafe { std::arch::asm!("mov {}, rsp", out(reg) sp, options(nomem, nostack, preserves_flags, pure)) };
        sp
    }
    #[cfg(target_arch = "aarch64")]
    {
        let sp: usize;
        // SAFETY: reads a register; touches no memory, the stack or the flags.
        unsafe { std::arch::asm!("mov {}, sp", out(reg) sp, options(nomem, nostack, preserves_flags, pure)) };
        sp
    }
    #[cfg(not(any(target_arch = "x86_64", target_arch = "aarch64")))]
    {
        let here = 0u8;
        std::hint::black_box(&here) as *const u8 as usize
    }
}

/// [`stack_pointer`] read again where it is needed, not merged with an earlier
/// read: the same value in the same frame, but one that a caller does not keep
/// in a register (or its frame) from the earlier read to this one.
#[inline(always)]
fn stack_pointer_again() -> usize {
    #[cfg(target_arch = "x86_64")]
    {
        let sp: usize;
        // SAFETY: reads a register; touches no memory, the stack or the flags.
        unsafe { std::arch::asm!("mov {}, rsp", out(reg) sp, options(nomem, nostack, preserves_flags)) };
        sp
    }
    #[cfg(target_arch = "aarch64")]
    {
        let sp: usize;
        // SAFETY: reads a register; touches no memory, the stack or the flags.
        unsafe { std::arch::asm!("mov {}, sp", out(reg) sp, options(nomem, nostack, preserves_flags)) };
        sp
    }
    #[cfg(not(any(target_arch = "x86_64", target_arch = "aarch64")))]
    {
        stack_pointer()
    }
}

/// The stack pointer at a primitive, where it checks the stack: its full form,
/// which may be out of line with a frame of its own, checks the point of its
/// fast path, so that the stack runs out at the same depth in both passes.
#[derive(Debug, Clone, Copy)]
pub(crate) struct Here(usize);

/// The stack pointer here.
#[inline(always)]
pub(crate) fn here() -> Here {
    Here(stack_pointer())
}

/// [`here`] read again, for code that checks after a loop or a call where it
/// checked before it: the same frame (a function's stack pointer stays put
/// between its calls), without keeping the first read alive across them.
#[inline(always)]
pub(crate) fn here_again() -> Here {
    Here(stack_pointer_again())
}

impl Here {
    /// Whether a primitive may take its fast path: a bare pass runs and its
    /// stack has room (see the module documentation).
    #[inline(always)]
    pub(crate) fn fast(self) -> bool {
        self.0 >= LIMIT.get()
    }

    /// Whether the stack has room at this point in any pass, without the
    /// check's slow path: where [`Here::check`] would pass at once.
    #[inline(always)]
    pub(crate) fn room(self) -> bool {
        self.0 >= CHECK.get()
    }

    /// The stack pointer: the frame of the code that read it.
    #[inline(always)]
    pub(crate) fn address(self) -> usize {
        self.0
    }

    /// Fails with the depth error when the stack has no room at this point,
    /// `index` being where the primitive is about to read.
    #[inline(always)]
    pub(crate) fn check(self, index: usize) -> Result<(), ParseError> {
        if self.0 >= CHECK.get() {
            return Ok(());
        }
        slow(self.0, index)
    }
}

/// Fails with the depth error when the stack has no room; what every primitive
/// does first, `index` being where it is about to read.
#[inline(always)]
pub(crate) fn check(index: usize) -> Result<(), ParseError> {
    here().check(index)
}

/// Whether a combinator must take the slow path of [`guard`]: the stack
/// pointer is below the thread-local limit of the combinators.
#[inline(always)]
fn low() -> bool {
    stack_pointer() < GUARD.get()
}

/// The check of a combinator before it calls the rule it wraps: where the
/// stack has run out, it makes the budget exceeded at `index`, and it unwinds a
/// recursion that goes on after that (see [`unwind`]), so that a recursion
/// through combinators alone, with no primitive on the way, ends too. One
/// comparison of the stack pointer with a thread-local limit where the stack
/// has room.
#[inline(always)]
pub(crate) fn guard(index: usize) {
    if low() {
        guarded(index);
    }
}

/// [`guard`] where the limit says no.
#[cold]
#[inline(never)]
fn guarded(index: usize) {
    let sp = stack_pointer();
    let mut pass = STACK.get();
    if !pass.active {
        return;
    }
    if pass.exceeded != NONE {
        if sp < pass.limit.saturating_sub(UNWIND_MARGIN) {
            unwind();
        }
        return;
    }
    if pass.diagnose != NONE && index < pass.diagnose {
        pass.below = depth(&pass, sp);
        STACK.set(pass);
    }
    if sp < pass.limit {
        exceed(&mut pass, sp, index);
    }
}

/// Ends a parse whose recursion goes on below the stack's limit after the limit
/// was reached: a rule between turned the depth failure into a success (a
/// hand-written rule that catches errors, say). The unwinding is caught where
/// the pass runs ([`catching`]), which returns the depth error; it runs no
/// panic hook. With `panic = "abort"` it aborts, as the stack's end would.
#[cold]
fn unwind() -> ! {
    std::panic::resume_unwind(std::boxed::Box::new(DepthUnwind))
}

/// Runs a pass's rule, `f`: its result, or a bare error when the pass was
/// unwound because it went on after its stack ran out ([`exceeded`] says where).
/// Any other panic goes on unchanged.
pub(crate) fn catching<O>(f: impl FnOnce() -> Result<O, ParseError>) -> Result<O, ParseError> {
    match std::panic::catch_unwind(std::panic::AssertUnwindSafe(f)) {
        Ok(result) => result,
        Err(payload) if payload.is::<DepthUnwind>() => {
            segment::fiber::unwound(ON.get().low, stack_pointer());
            Err(ParseError::bare(0))
        }
        Err(payload) => std::panic::resume_unwind(payload),
    }
}

/// Runs `f`, a whole parse (its passes), where it has room: on the stack it is
/// called on when that has at least [`ROOM`] (or `budget`) left above its
/// reserve, or else on a segment of its own, as on a thread with a small stack
/// or a stack that the thread does not know (a coroutine's). Inside a pass, the
/// enclosing pass's stack is used, and where segments cannot be made, the stack
/// that there is.
pub(crate) fn with_room<R>(budget: usize, f: impl FnOnce() -> R) -> R {
    if !segment::SUPPORTED || STACK.get().active {
        return f();
    }
    let sp = stack_pointer();
    let on = on_stack();
    let known = on.high != 0 && (on.low..=on.high).contains(&sp);
    if known && sp.saturating_sub(on.floor) >= ROOM.min(budget) {
        return f();
    }
    on_segment(budget, f).unwrap_or_else(|f| f())
}

/// Runs `f`, a whole parse, on a segment with room for `budget` bytes of stack
/// above the reserve; gives `f` back when the system has no memory for one.
fn on_segment<R, F: FnOnce() -> R>(budget: usize, f: F) -> Result<R, F> {
    // Room above the budget too, for the frames between the segment's top and
    // the point where the pass starts.
    let Some(segment) = Segment::map(budget.saturating_add(RESERVE + SLACK)) else {
        return Err(f);
    };
    let mine = OnStack { low: segment.bottom(), high: segment.top(), floor: segment.bottom() + RESERVE };
    let back = Moved { on: ON.replace(mine), check: CHECK.replace(mine.floor) };
    let value = segment::run_on(&segment, f);
    drop(back);
    Ok(value)
}

/// Whether a parse whose pass ran out of stack would have room for its whole
/// budget on a segment of its own: the stack it ran on ended before the
/// budget, and segments can be made here.
pub(crate) fn would_fit_on_segment() -> bool {
    let pass = STACK.get();
    segment::SUPPORTED && pass.active && pass.exceeded != NONE && pass.by_stack
}

/// Runs `f`, the whole parse again, on a segment with room for `budget`: for a
/// parse whose first try ran out of the stack it was called on before its
/// budget ([`would_fit_on_segment`]). Gives `f` back when the system has no
/// memory for one, and inside a pass (a parse from a mapping function), which
/// stays on the stack of the pass around it.
pub(crate) fn again_on_segment<R, F: FnOnce() -> R>(budget: usize, f: F) -> Result<R, F> {
    if STACK.get().active {
        return Err(f);
    }
    on_segment(budget, f)
}

/// Puts back the stack that [`on_segment`] moved from, also while unwinding.
struct Moved {
    on: OnStack,
    check: usize,
}

impl Drop for Moved {
    fn drop(&mut self) {
        ON.set(self.on);
        CHECK.set(self.check);
    }
}

/// The check at the stack pointer `sp` when the limit says no: the floor is not
/// known yet, the stack has (or had, in this pass) no room, or the pass is
/// being diagnosed.
#[cold]
#[inline(never)]
fn slow(sp: usize, index: usize) -> Result<(), ParseError> {
    let mut pass = STACK.get();
    if !pass.active {
        let floor = on_stack().floor;
        CHECK.set(floor);
        if sp >= floor {
            return Ok(());
        }
        return Err(ParseError::too_deep(index));
    }
    if pass.exceeded != NONE {
        if sp < pass.limit.saturating_sub(UNWIND_MARGIN) {
            unwind();
        }
        return Err(ParseError::too_deep(index));
    }
    if pass.diagnose != NONE && index < pass.diagnose {
        pass.below = depth(&pass, sp);
        STACK.set(pass);
    }
    if sp >= pass.limit {
        return Ok(());
    }
    exceed(&mut pass, sp, index);
    Err(ParseError::too_deep(index))
}

/// Makes the pass's budget exceeded at `index`, where the stack pointer is `sp`:
/// from here on every check fails, and every combinator's call checks whether
/// the recursion goes on regardless (see [`unwind`]).
fn exceed(pass: &mut StackPass, sp: usize, index: usize) {
    pass.exceeded = index;
    if pass.diagnose != NONE {
        pass.stretch = depth(pass, sp).saturating_sub(pass.below);
    }
    STACK.set(*pass);
    apply(pass);
}

/// How much stack the pass has used at `sp`: bytes below the point where it
/// started.
fn depth(pass: &StackPass, sp: usize) -> usize {
    pass.top.saturating_sub(sp)
}

/// Sets the limits that the checks compare with from the state of the pass.
fn apply(pass: &StackPass) {
    if pass.exceeded != NONE || pass.diagnose != NONE {
        LIMIT.set(usize::MAX);
        CHECK.set(usize::MAX);
        GUARD.set(usize::MAX);
        return;
    }
    LIMIT.set(if pass.bare { pass.limit } else { usize::MAX });
    CHECK.set(pass.limit);
    GUARD.set(pass.limit);
}

/// The stack that code runs on now: the thread's, found on the first call, or a
/// segment of a parse.
fn on_stack() -> OnStack {
    let on = ON.get();
    if on.floor != 0 {
        return on;
    }
    let on = match sys::thread_stack() {
        Some((low, high)) => OnStack { low, high, floor: low.saturating_add(RESERVE).max(1) },
        None => OnStack { low: 0, high: 0, floor: stack_pointer().saturating_sub(FALLBACK).max(1) },
    };
    ON.set(on);
    on
}

/// The state of the enclosing pass (or of the thread), put back by [`leave`].
pub(crate) struct Saved {
    limit: usize,
    check: usize,
    guard: usize,
    pass: StackPass,
}

/// Starts a pass that may use `budget` bytes of stack below this point; a bare
/// pass (`bare`) opens the primitives' fast path. A pass inside another stays
/// within what the other has left.
pub(crate) fn enter(budget: usize, bare: bool) -> Saved {
    let saved = Saved { limit: LIMIT.get(), check: CHECK.get(), guard: GUARD.get(), pass: STACK.get() };
    let sp = stack_pointer();
    let on = on_stack();
    let outer = saved.pass;
    let mut pass = if outer.active {
        let depth = depth(&outer, sp);
        StackPass { cap: outer.cap.min(depth.saturating_add(budget)), below: depth, ..outer }
    } else {
        StackPass { active: true, top: sp, cap: budget, below: 0, ..StackPass::OUTSIDE }
    };
    pass.bare = bare;
    pass.exceeded = NONE;
    pass.diagnose = NONE;
    pass.stretch = 0;
    let by_budget = pass.top.saturating_sub(pass.cap);
    pass.limit = on.floor.max(by_budget);
    pass.by_stack = on.floor > by_budget;
    STACK.set(pass);
    apply(&pass);
    saved
}

/// Outside passes, opens the primitives' fast path down to the floor of the
/// stack, the limit that their full form checks there: for an attempt whose
/// errors are dropped unread, which runs as a bare pass (see
/// `pass::start_dropping`) until [`close_outside`].
pub(crate) fn open_outside() {
    let floor = on_stack().floor;
    CHECK.set(floor);
    LIMIT.set(floor);
}

/// Closes what [`open_outside`] opened: outside passes every check takes the
/// slow path again.
pub(crate) fn close_outside() {
    LIMIT.set(usize::MAX);
}

/// Ends a pass: puts back the state that [`enter`] found.
pub(crate) fn leave(saved: &Saved) {
    LIMIT.set(saved.limit);
    CHECK.set(saved.check);
    GUARD.set(saved.guard);
    STACK.set(saved.pass);
}

/// Where the current pass's budget was exceeded, if it was.
pub(crate) fn exceeded() -> Option<usize> {
    let at = STACK.get().exceeded;
    (at != NONE).then_some(at)
}

/// Makes the current pass one that measures, for the position `at` where an
/// earlier pass ran out of stack, how much stack the recursion took there
/// without consuming input: every check takes the slow path, which notes the
/// depth of the latest check before `at` (see [`left_recursion`]).
pub(crate) fn diagnose(at: usize) {
    let pass = StackPass { diagnose: at, below: 0, ..STACK.get() };
    STACK.set(pass);
    apply(&pass);
}

/// After a diagnosed pass: whether it ran out of stack at the position it
/// diagnosed, having taken at least [`LEFT_RECURSION`] bytes of stack since the
/// latest check before that position. No rule consumed anything all that way
/// down, so a rule was entered again at the same position without end.
pub(crate) fn left_recursion() -> bool {
    let pass = STACK.get();
    pass.diagnose != NONE && pass.exceeded == pass.diagnose && pass.stretch >= LEFT_RECURSION
}

/// The bounds of the current thread's stack: its lowest and highest address.
#[cfg(target_os = "linux")]
mod sys {
    use std::ffi::{c_int, c_void};

    /// Room for a `pthread_attr_t` of any Linux C library (56 bytes on 64-bit
    /// glibc and musl, 36 on 32-bit, 64 on some architectures).
    #[repr(C, align(16))]
    struct Attr([u8; 128]);

    extern "C" {
        // `pthread_t` is an `unsigned long` in glibc and a pointer in musl: a word.
        fn pthread_self() -> usize;
        fn pthread_getattr_np(thread: usize, attr: *mut Attr) -> c_int;
        fn pthread_attr_getstack(attr: *const Attr, addr: *mut *mut c_void, size: *mut usize) -> c_int;
        fn pthread_attr_destroy(attr: *mut Attr) -> c_int;
    }

    pub(super) fn thread_stack() -> Option<(usize, usize)> {
        let mut attr = Attr([0; 128]);
        let mut addr: *mut c_void = std::ptr::null_mut();
        let mut size = 0usize;
        // SAFETY: `attr` is large enough for the C library's `pthread_attr_t` and
        // is destroyed after a successful `pthread_getattr_np`; the out-pointers
        // point to locals of the right types.
        unsafe {
            if pthread_getattr_np(pthread_self(), &mut attr) != 0 {
                return None;
            }
            let status = pthread_attr_getstack(&attr, &mut addr, &mut size);
            pthread_attr_destroy(&mut attr);
            if status != 0 || addr.is_null() {
                return None;
            }
        }
        Some((addr as usize, (addr as usize).saturating_add(size)))
    }
}

/// The bounds of the current thread's stack: its lowest and highest address.
#[cfg(target_os = "macos")]
mod sys {
    use std::ffi::c_void;

    extern "C" {
        fn pthread_self() -> usize;
        fn pthread_get_stackaddr_np(thread: usize) -> *mut c_void;
        fn pthread_get_stacksize_np(thread: usize) -> usize;
    }

    pub(super) fn thread_stack() -> Option<(usize, usize)> {
        // SAFETY: both ask about the calling thread, which exists, and touch no
        // memory of ours; the address they give is the stack's highest.
        let (high, size) =
            unsafe { (pthread_get_stackaddr_np(pthread_self()) as usize, pthread_get_stacksize_np(pthread_self())) };
        (high != 0 && size != 0).then(|| (high.saturating_sub(size), high))
    }
}

#[cfg(not(any(target_os = "linux", target_os = "macos")))]
mod sys {
    pub(super) fn thread_stack() -> Option<(usize, usize)> {
        None
    }
}
