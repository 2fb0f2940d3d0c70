//! The stack budget: deep input is an error, never a stack overflow.
//!
//! Rules recurse as deep as the input nests, and the code that `define` generates
//! cannot count levels; but every recursion of a grammar that consumes input runs
//! primitives, and every primitive of this crate first compares the stack pointer
//! with a per-thread limit. Below the limit it fails with
//! [`TooDeep`](crate::errors::TooDeep) instead of reading the input.
//!
//! - Inside [`Rule::parse`](crate::Rule::parse) and
//!   [`Rule::parse_prefix`](crate::Rule::parse_prefix) the limit is the stack
//!   pointer where the parse started minus its budget
//!   ([`Options::stack`](crate::Options::stack)), but never below the thread's
//!   floor. Exceeding it is final for that parse: the limit becomes unreachable so
//!   that every later primitive takes the slow path and fails at once, the parse
//!   unwinds without trying alternatives at depth, and its error is the depth
//!   error at the position where the stack ran out. A parse started inside
//!   another one (from a mapping function) also stays within the outer budget.
//! - Outside them (`parse_at` called directly) the limit is the thread's floor,
//!   and a failure there is an ordinary one: the rules around it handle it as any
//!   other, trying their other alternatives.
//!
//! The thread's floor is the lowest address of its stack plus [`RESERVE`], found
//! once per thread from the system (Linux: `pthread_getattr_np`); so a parse
//! that starts deep in a thread's stack, or on a thread with a small stack, stops
//! before the stack's end whatever its budget. Where the bounds are not known, the
//! floor is [`FALLBACK`] below the stack pointer of the first check on the thread.
//!
//! The limits are thread-locals of the `state` module, which says who sets each.
//! A check is a read of the stack pointer, a thread-local load and a
//! comparison with the session's limit (outside sessions, the thread's floor);
//! only where that says no does the slow path run, which finds the floor on its
//! first call on a thread and makes an exceeded budget final.
//!
//! A second limit is the switch of the primitives' fast path: it is the
//! session's limit only during a bare pass (the first pass of a parse, whose
//! errors keep only their position and which records nothing), and `usize::MAX`
//! in a recording pass, outside sessions and once a budget is exceeded. So a
//! primitive that passes [`Here::fast`] knows, from that one load, that the
//! stack has room *and* that its failure is a bare error and nothing is
//! recorded: it makes the error without looking at the pass, and does not set
//! the tracker's end mark, which only a recording pass reads. Where it says no,
//! the primitive runs its full form, which checks the stack at the same point
//! ([`Here::check`]).

use crate::parse_error::ParseError;
use crate::state::{CHECK, EXCEEDED, FLOOR, LIMIT, NOT_EXCEEDED, SESSION};

/// Stack left free below the deepest point a parse may reach: room for what runs
/// between two checks (the rules between two primitives, mapping functions, the
/// allocator) and for a panic's unwinding and message.
pub(crate) const RESERVE: usize = 128 << 10;

/// Where the thread's stack bounds cannot be read: how much stack a thread is
/// assumed to have below the point of its first check.
pub(crate) const FALLBACK: usize = 256 << 10;

/// No position: the budget of the session has not been exceeded.
const NONE: usize = NOT_EXCEEDED;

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

/// The check at the stack pointer `sp` when the limit says no: the floor is not
/// known yet, or the stack has (or had, in this session) no room.
#[cold]
#[inline(never)]
fn slow(sp: usize, index: usize) -> Result<(), ParseError> {
    let session = SESSION.get();
    if session == 0 {
        let floor = floor();
        CHECK.set(floor);
        if sp >= floor {
            return Ok(());
        }
        return Err(ParseError::too_deep(index));
    }
    if EXCEEDED.get() == NONE {
        if sp >= session {
            return Ok(());
        }
        EXCEEDED.set(index);
        LIMIT.set(usize::MAX);
        CHECK.set(usize::MAX);
    }
    Err(ParseError::too_deep(index))
}

/// The thread's floor, found on the first call.
fn floor() -> usize {
    let known = FLOOR.get();
    if known != 0 {
        return known;
    }
    let floor = match sys::stack_low_end() {
        Some(low) => low.saturating_add(RESERVE),
        None => stack_pointer().saturating_sub(FALLBACK),
    }
    .max(1);
    FLOOR.set(floor);
    floor
}

/// The state of the enclosing session (or of the thread), put back by [`leave`].
pub(crate) struct Saved {
    limit: usize,
    check: usize,
    session: usize,
    exceeded: usize,
}

/// Starts a session that may use `budget` bytes of stack below this point; a
/// bare pass (`bare`) opens the primitives' fast path.
pub(crate) fn enter(budget: usize, bare: bool) -> Saved {
    let saved = Saved { limit: LIMIT.get(), check: CHECK.get(), session: SESSION.get(), exceeded: EXCEEDED.get() };
    let mut limit = stack_pointer().saturating_sub(budget).max(floor());
    if saved.session != 0 {
        limit = limit.max(saved.session);
    }
    SESSION.set(limit);
    LIMIT.set(if bare { limit } else { usize::MAX });
    CHECK.set(limit);
    EXCEEDED.set(NONE);
    saved
}

/// Ends a session: puts back the state that [`enter`] found.
pub(crate) fn leave(saved: &Saved) {
    LIMIT.set(saved.limit);
    CHECK.set(saved.check);
    SESSION.set(saved.session);
    EXCEEDED.set(saved.exceeded);
}

/// Where the current session's budget was exceeded, if it was.
pub(crate) fn exceeded() -> Option<usize> {
    let at = EXCEEDED.get();
    (at != NONE).then_some(at)
}

/// The lowest address of the current thread's stack.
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

    pub(super) fn stack_low_end() -> Option<usize> {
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
        Some(addr as usize)
    }
}

#[cfg(not(target_os = "linux"))]
mod sys {
    pub(super) fn stack_low_end() -> Option<usize> {
        None
    }
}
