//! Stack segments: mapped memory with a guard region below it, and the switch
//! that runs a closure on one.
//!
//! This is the only code of the crate that moves the stack pointer. It is kept to
//! three things:
//!
//! - [`Segment::map`] maps `usable` bytes of fresh memory above a
//!   [`GUARD`]-byte region that is mapped without access, so that a frame which
//!   runs past the segment's end faults on the guard instead of writing over
//!   whatever lies below. [`Drop`] unmaps both.
//! - [`run_on`] runs a closure with the stack pointer at the top of a segment and
//!   returns its value. A panic inside the closure is caught on the segment
//!   (`catch_unwind`), carried across the switch as a value and resumed on the
//!   caller's stack (`resume_unwind`), so no unwinding ever crosses the switch.
//! - The switch itself, `switch_call`: a function of a few instructions that
//!   saves the frame pointer, loads the new stack pointer, calls a function with
//!   one argument, and puts the old stack pointer back. Its unwind information
//!   describes the caller's frame through the saved frame pointer, so that a
//!   backtrace taken on the segment (a panic's, with `RUST_BACKTRACE`) walks on
//!   into the frames of the stack that the switch came from.
//!
//! Where the switch is written (x86-64 and aarch64, on Linux and macOS)
//! [`SUPPORTED`] is true; elsewhere [`Segment::map`] always fails and nothing
//! switches.

// `lor_vex_sanitized` is a cfg of the sanitizer builds only (see `fiber`).
#![allow(unexpected_cfgs)]

/// Whether this target can run code on a segment.
pub(crate) const SUPPORTED: bool = sys::SUPPORTED;

/// The size of the region without access below a segment: larger than any page
/// size of the supported targets, and than the largest frame that code without
/// stack probes (the C library's) is likely to skip over in one step.
pub(crate) const GUARD: usize = 64 << 10;

/// The granule in which segment sizes are rounded up: a multiple of every page
/// size of the supported targets (4, 16 and 64 KiB).
const GRANULE: usize = 64 << 10;

/// A mapping of stack memory: `GUARD` bytes without access at `base`, then the
/// usable bytes up to `base + len`.
#[derive(Debug)]
pub(crate) struct Segment {
    base: usize,
    len: usize,
}

impl Segment {
    /// Maps a segment of at least `usable` bytes (rounded up to 64 KiB), or
    /// `None` when the system refuses or the target cannot switch stacks.
    pub(crate) fn map(usable: usize) -> Option<Segment> {
        if !SUPPORTED {
            return None;
        }
        let usable = usable.checked_next_multiple_of(GRANULE)?.max(GRANULE);
        let len = usable.checked_add(GUARD)?;
        let base = sys::map(len)?;
        let segment = Segment { base, len };
        // The segment exists from here on, and its `Drop` unmaps it also when
        // the guard cannot be made.
        if !sys::protect_none(base, GUARD) {
            return None;
        }
        Some(segment)
    }

    /// The lowest usable address: the end of the guard region.
    pub(crate) fn bottom(&self) -> usize {
        self.base + GUARD
    }

    /// The address just past the usable memory, where the stack starts; aligned
    /// to 16 bytes (it is page-aligned).
    pub(crate) fn top(&self) -> usize {
        self.base + self.len
    }

    /// The usable bytes: from the bottom to the top.
    pub(crate) fn usable(&self) -> usize {
        self.len - GUARD
    }
}

impl Drop for Segment {
    fn drop(&mut self) {
        sys::unmap(self.base, self.len);
    }
}

/// What the trampoline finds behind its argument: the closure to run, and the
/// place for what it returned or the panic it raised.
struct Call<F, R> {
    f: Option<F>,
    result: Option<std::thread::Result<R>>,
    /// The bounds of the caller's stack, for AddressSanitizer (see [`fiber`]).
    caller: (usize, usize),
}

/// Runs on the segment: takes the closure out of the [`Call`] behind `call`, runs
/// it, and stores its result or its panic there. Nothing unwinds out of it.
///
/// # Safety
///
/// `call` must point to a live `Call<F, R>` that nothing else uses while this
/// runs.
unsafe extern "C" fn trampoline<F: FnOnce() -> R, R>(call: *mut u8) {
    // SAFETY: `run_on` passes a pointer to its own `Call<F, R>`, which it does
    // not touch until the switch returns.
    let call = unsafe { &mut *call.cast::<Call<F, R>>() };
    call.caller = fiber::entered();
    if let Some(f) = call.f.take() {
        call.result = Some(std::panic::catch_unwind(std::panic::AssertUnwindSafe(f)));
    }
    fiber::leaving(call.caller);
}

/// Runs `f` on `segment` and returns what it returns; a panic of `f` is resumed
/// here, on the caller's stack, with its payload unchanged.
pub(crate) fn run_on<F: FnOnce() -> R, R>(segment: &Segment, f: F) -> R {
    let mut call = Call { f: Some(f), result: None, caller: (0, 0) };
    let entry: unsafe extern "C" fn(*mut u8) = trampoline::<F, R>;
    let saved = fiber::switching(segment.bottom(), segment.usable());
    // SAFETY: the segment is mapped and writable from `bottom` to `top` (16-byte
    // aligned) and nothing else runs on it: `&Segment` keeps it mapped until the
    // call returns, and each segment is used by one call at a time (the caller
    // owns it). `trampoline::<F, R>` matches the `Call<F, R>` it is handed, which
    // lives in this frame until the switch returns, and lets nothing unwind out
    // of it, so the switch returns normally, with every callee-saved register and
    // the stack pointer as they were.
    unsafe { sys::switch_call((&raw mut call).cast(), entry, segment.top()) };
    fiber::back(saved, segment.bottom(), segment.usable());
    match call.result {
        Some(Ok(value)) => value,
        Some(Err(payload)) => std::panic::resume_unwind(payload),
        None => unreachable!("the trampoline always runs the closure"),
    }
}

/// What AddressSanitizer must be told of a switch of stacks, which it would
/// otherwise take for a frame as large as the distance between them: in a
/// build for it (`--cfg lor_vex_sanitized`, as `make test-sanitize` builds the
/// runtime's tests), its fiber interface; elsewhere nothing.
#[cfg(lor_vex_sanitized)]
pub(crate) mod fiber {
    use std::ffi::c_void;

    extern "C" {
        fn __sanitizer_start_switch_fiber(fake_stack_save: *mut *mut c_void, bottom: *const c_void, size: usize);
        fn __sanitizer_finish_switch_fiber(
            fake_stack_save: *mut c_void,
            bottom_old: *mut *const c_void,
            size_old: *mut usize,
        );
    }

    /// On the caller's stack, right before the switch to the stack at `bottom`
    /// of `size` bytes; returns what [`back`] needs.
    pub(super) fn switching(bottom: usize, size: usize) -> usize {
        let mut fake: *mut c_void = std::ptr::null_mut();
        // SAFETY: the sanitizer's runtime is linked into a build for it; it
        // records the stack that is about to run, and keeps the caller's.
        unsafe { __sanitizer_start_switch_fiber(&mut fake, bottom as *const c_void, size) };
        fake as usize
    }

    /// First thing on the segment: the bounds of the caller's stack.
    pub(super) fn entered() -> (usize, usize) {
        let mut bottom: *const c_void = std::ptr::null();
        let mut size = 0usize;
        // SAFETY: completes the switch begun by `switching`; a fresh stack has
        // no state to give back.
        unsafe { __sanitizer_finish_switch_fiber(std::ptr::null_mut(), &mut bottom, &mut size) };
        (bottom as usize, size)
    }

    /// Last thing on the segment, which is not entered again.
    pub(super) fn leaving(caller: (usize, usize)) {
        // SAFETY: announces the switch back to the stack whose bounds `entered`
        // got; a null save frees the segment's state in the sanitizer.
        unsafe { __sanitizer_start_switch_fiber(std::ptr::null_mut(), caller.0 as *const c_void, caller.1) };
    }

    /// Back on the caller's stack, with what `switching` returned; the
    /// segment, from `bottom` up `size` bytes, no longer runs anything.
    pub(super) fn back(saved: usize, bottom: usize, size: usize) {
        // SAFETY: completes the switch back; `saved` is the caller's state.
        unsafe { __sanitizer_finish_switch_fiber(saved as *mut c_void, std::ptr::null_mut(), std::ptr::null_mut()) };
        // The frames that a panic left on the segment stay poisoned (see
        // `unwound`); memory mapped there later starts clean.
        unwound(bottom, bottom + size);
    }

    extern "C" {
        fn __asan_unpoison_memory_region(addr: *const c_void, size: usize);
    }

    /// After a panic was caught at the stack pointer `sp` of a stack whose
    /// lowest address is `low`: the frames below, which the unwinding left,
    /// are no longer poisoned. The sanitizer does that itself on stacks of up
    /// to 64 MiB, and leaves larger ones, as a parse's segment may be.
    pub(crate) fn unwound(low: usize, sp: usize) {
        if low != 0 && low < sp {
            // SAFETY: the range is the dead part of the stack that runs now;
            // unpoisoning only changes the sanitizer's shadow of it.
            unsafe { __asan_unpoison_memory_region(low as *const c_void, sp - low) };
        }
    }
}

#[cfg(not(lor_vex_sanitized))]
pub(crate) mod fiber {
    pub(super) fn switching(_bottom: usize, _size: usize) -> usize {
        0
    }

    pub(super) fn entered() -> (usize, usize) {
        (0, 0)
    }

    pub(super) fn leaving(_caller: (usize, usize)) {}

    pub(super) fn back(_saved: usize, _bottom: usize, _size: usize) {}

    pub(crate) fn unwound(_low: usize, _sp: usize) {}
}

#[cfg(all(target_arch = "x86_64", any(target_os = "linux", target_os = "macos")))]
mod switch {
    /// Calls `entry(arg)` with the stack pointer at `top` (16-byte aligned), then
    /// returns on the caller's stack.
    ///
    /// The old stack pointer is kept in `rbp`, which the callee saves; the
    /// unwind information says that the caller's frame is found from `rbp`, which
    /// stays true after the stack pointer moves.
    ///
    /// # Safety
    ///
    /// `top` must be the 16-byte aligned end of writable memory that nothing
    /// else uses, large enough for `entry`; `entry` must not unwind.
    #[unsafe(naked)]
    pub(super) unsafe extern "C" fn switch_call(arg: *mut u8, entry: unsafe extern "C" fn(*mut u8), top: usize) {
        core::arch::naked_asm!(
            ".cfi_startproc",
            "push rbp",
            ".cfi_def_cfa_offset 16",
            ".cfi_offset rbp, -16",
            "mov rbp, rsp",
            ".cfi_def_cfa_register rbp",
            // arg stays in rdi for the call; the new stack is 16-byte aligned, so
            // after the call's return address it is as the callee expects.
            "mov rsp, rdx",
            "call rsi",
            "mov rsp, rbp",
            ".cfi_def_cfa_register rsp",
            "pop rbp",
            ".cfi_def_cfa_offset 8",
            ".cfi_restore rbp",
            "ret",
            ".cfi_endproc",
        )
    }
}

#[cfg(all(target_arch = "aarch64", any(target_os = "linux", target_os = "macos")))]
mod switch {
    /// Calls `entry(arg)` with the stack pointer at `top` (16-byte aligned), then
    /// returns on the caller's stack.
    ///
    /// The old stack pointer is kept in the frame pointer `x29`, which the callee
    /// saves, beside the link register; the unwind information finds the
    /// caller's frame from `x29`, which stays true after the stack pointer moves.
    ///
    /// # Safety
    ///
    /// `top` must be the 16-byte aligned end of writable memory that nothing
    /// else uses, large enough for `entry`; `entry` must not unwind.
    #[unsafe(naked)]
    pub(super) unsafe extern "C" fn switch_call(arg: *mut u8, entry: unsafe extern "C" fn(*mut u8), top: usize) {
        core::arch::naked_asm!(
            ".cfi_startproc",
            "stp x29, x30, [sp, #-16]!",
            ".cfi_def_cfa_offset 16",
            ".cfi_offset x30, -8",
            ".cfi_offset x29, -16",
            "mov x29, sp",
            ".cfi_def_cfa_register x29",
            // arg stays in x0 for the call.
            "mov sp, x2",
            "blr x1",
            "mov sp, x29",
            ".cfi_def_cfa_register sp",
            "ldp x29, x30, [sp], #16",
            ".cfi_def_cfa_offset 0",
            ".cfi_restore x30",
            ".cfi_restore x29",
            "ret",
            ".cfi_endproc",
        )
    }
}

#[cfg(all(any(target_arch = "x86_64", target_arch = "aarch64"), any(target_os = "linux", target_os = "macos")))]
mod sys {
    use std::ffi::{c_int, c_void};

    pub(super) use super::switch::switch_call;

    pub(super) const SUPPORTED: bool = true;

    const PROT_NONE: c_int = 0;
    const PROT_READ: c_int = 1;
    const PROT_WRITE: c_int = 2;
    const MAP_PRIVATE: c_int = 0x02;
    #[cfg(target_os = "linux")]
    const MAP_ANONYMOUS: c_int = 0x20;
    #[cfg(target_os = "macos")]
    const MAP_ANONYMOUS: c_int = 0x1000;
    // Only touched pages take memory; the rest is address space.
    #[cfg(target_os = "linux")]
    const MAP_EXTRA: c_int = 0x4000 /* MAP_NORESERVE */ | 0x20000 /* MAP_STACK */;
    #[cfg(target_os = "macos")]
    const MAP_EXTRA: c_int = 0;

    extern "C" {
        fn mmap(addr: *mut c_void, len: usize, prot: c_int, flags: c_int, fd: c_int, offset: i64) -> *mut c_void;
        fn munmap(addr: *mut c_void, len: usize) -> c_int;
        fn mprotect(addr: *mut c_void, len: usize, prot: c_int) -> c_int;
    }

    /// Maps `len` bytes of private, zeroed, readable and writable memory.
    pub(super) fn map(len: usize) -> Option<usize> {
        // SAFETY: an anonymous private mapping at an address the system chooses
        // touches no existing memory; the result is checked for MAP_FAILED.
        let addr = unsafe {
            mmap(std::ptr::null_mut(), len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_EXTRA, -1, 0)
        };
        if addr as isize == -1 || addr.is_null() {
            return None;
        }
        Some(addr as usize)
    }

    /// Takes every access away from the first `len` bytes of a mapping made by
    /// [`map`].
    pub(super) fn protect_none(base: usize, len: usize) -> bool {
        // SAFETY: `base..base + len` lies inside a mapping of ours (`GUARD` is
        // smaller than every segment) that holds no Rust value yet; `base` is
        // page-aligned, as mmap returns it.
        unsafe { mprotect(base as *mut c_void, len, PROT_NONE) == 0 }
    }

    /// Unmaps a mapping made by [`map`].
    pub(super) fn unmap(base: usize, len: usize) {
        // SAFETY: `base, len` is exactly a mapping of ours, which its owner
        // (a `Segment` being dropped) no longer runs on: the switch onto it has
        // returned.
        let status = unsafe { munmap(base as *mut c_void, len) };
        debug_assert_eq!(status, 0, "munmap of a stack segment");
    }
}

#[cfg(not(all(any(target_arch = "x86_64", target_arch = "aarch64"), any(target_os = "linux", target_os = "macos"))))]
mod sys {
    pub(super) const SUPPORTED: bool = false;

    pub(super) fn map(_len: usize) -> Option<usize> {
        None
    }

    pub(super) fn protect_none(_base: usize, _len: usize) -> bool {
        false
    }

    pub(super) fn unmap(_base: usize, _len: usize) {}

    /// Never called: no segment is ever mapped on this target.
    pub(super) unsafe fn switch_call(_arg: *mut u8, _entry: unsafe extern "C" fn(*mut u8), _top: usize) {
        unreachable!("no stack segments on this target")
    }
}

#[cfg(all(test, any(target_arch = "x86_64", target_arch = "aarch64"), any(target_os = "linux", target_os = "macos")))]
mod tests {
    use super::*;

    /// Recursion that keeps `n` frames of about 1 KiB alive.
    #[inline(never)]
    fn deep(n: usize) -> usize {
        let pad = std::hint::black_box([n as u8; 1024]);
        if n == 0 {
            return crate::stack::stack_pointer();
        }
        let low = deep(n - 1);
        std::hint::black_box(&pad);
        low
    }

    #[test]
    fn a_closure_runs_on_the_segment_and_returns_its_value() {
        let segment = Segment::map(1 << 20).unwrap();
        assert!(segment.usable() >= 1 << 20);
        let outside = crate::stack::stack_pointer();
        let (inside, low, text) =
            run_on(&segment, || (crate::stack::stack_pointer(), deep(200), format!("{}", 40 + 2)));
        assert!((segment.bottom()..segment.top()).contains(&inside), "{inside:x} on the segment");
        assert!((segment.bottom()..inside).contains(&low), "the recursion ran on the segment too");
        assert!(!(segment.bottom()..segment.top()).contains(&outside));
        assert_eq!(text, "42");
        // Back on the caller's stack, which is intact.
        assert_eq!(crate::stack::stack_pointer(), outside);
    }

    #[test]
    fn segments_nest_and_a_panic_reaches_the_caller_unchanged() {
        // Segments more than 2 MiB apart, which valgrind takes for a switch of
        // stacks rather than a frame that large.
        let outer = Segment::map(4 << 20).unwrap();
        let caught = std::panic::catch_unwind(|| {
            run_on(&outer, || {
                let inner = Segment::map(4 << 20).unwrap();
                run_on(&inner, || {
                    deep(50);
                    std::panic::panic_any(String::from("from the inner segment"))
                })
            })
        });
        let payload = caught.unwrap_err();
        assert_eq!(payload.downcast_ref::<String>().map(String::as_str), Some("from the inner segment"));
        // The thread goes on normally after that.
        assert!(run_on(&outer, || deep(10) != 0));
    }

    // Not in a build for AddressSanitizer, where the walk stops at the switch.
    #[test]
    #[cfg(not(lor_vex_sanitized))]
    fn a_backtrace_on_a_segment_walks_back_to_the_caller() {
        let segment = Segment::map(1 << 20).unwrap();
        let trace = run_on(&segment, || std::backtrace::Backtrace::force_capture().to_string());
        // The frames below the switch are found: those of the test thread.
        assert!(trace.contains("__rust_begin_short_backtrace"), "{trace}");
    }
}
