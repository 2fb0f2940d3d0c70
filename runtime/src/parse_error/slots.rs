//! The memory of links. The recording pass of a parse makes a link for nearly
//! every failure and drops most of them at once, so each thread keeps a few freed
//! slots for the next links instead of handing them back to the allocator (the
//! list is the thread-local `KEPT_SLOTS` of the `state` module).

use std::alloc::{alloc, dealloc, handle_alloc_error, Layout};
use std::ptr::NonNull;

use super::word::Link;
use crate::state::{FreeSlot as Free, FreeSlots, KEPT_SLOTS};

/// How many free slots a thread keeps. None when built for a memory checker
/// (`--cfg lor_vex_unpooled`, as make test-sanitize builds the runtime's tests
/// for AddressSanitizer): every freed link then goes back to the allocator at
/// once, where the checker sees a use after it is freed.
#[allow(unexpected_cfgs)]
const KEPT: usize = if cfg!(lor_vex_unpooled) { 0 } else { 64 };

const _: () = assert!(
    std::mem::size_of::<Free>() <= std::mem::size_of::<Link>()
        && std::mem::align_of::<Free>() <= std::mem::align_of::<Link>()
);

/// A thread's free slots, handed back to the allocator when the thread ends.
impl Drop for FreeSlots {
    fn drop(&mut self) {
        let mut free = self.first.replace(std::ptr::null_mut());
        while !free.is_null() {
            // SAFETY: every kept slot is the memory of a link whose value has
            // been moved out, allocated with the layout of a link.
            unsafe {
                let next = (*free).next;
                dealloc(free.cast(), Layout::new::<Link>());
                free = next;
            }
        }
    }
}

/// Puts the link that `link` makes into a slot, kept or new. The slot is
/// taken first and the link made after, so that its fields are stored
/// straight into the slot, not first onto the stack.
#[inline(always)]
pub(super) fn make(link: impl FnOnce() -> Link) -> NonNull<Link> {
    let slot = slot();
    // SAFETY: the slot is the memory of a link, free and aligned.
    unsafe { slot.write(link()) };
    slot
}

/// A free slot, kept or new.
#[inline(always)]
fn slot() -> NonNull<Link> {
    let kept = KEPT_SLOTS
        .try_with(|kept| {
            let free = kept.first.get();
            if free.is_null() {
                return None;
            }
            // SAFETY: a kept slot, whose first word holds the next one.
            kept.first.set(unsafe { (*free).next });
            kept.count.set(kept.count.get() - 1);
            Some(free.cast::<Link>())
        })
        .ok()
        .flatten();
    match kept {
        // SAFETY: not null: it came off the list of kept slots.
        Some(slot) => unsafe { NonNull::new_unchecked(slot) },
        None => fresh(),
    }
}

/// A slot from the allocator.
#[inline(never)]
fn fresh() -> NonNull<Link> {
    let layout = Layout::new::<Link>();
    // SAFETY: a link is not zero-sized.
    match NonNull::new(unsafe { alloc(layout) }.cast::<Link>()) {
        Some(slot) => slot,
        None => handle_alloc_error(layout),
    }
}

/// Moves the link out of its slot and frees the slot.
///
/// # Safety
///
/// `slot` must hold a link made by [`make`], not used after.
pub(super) unsafe fn take(slot: NonNull<Link>) -> Link {
    // SAFETY: as the caller promises; the slot is not read again.
    let link = unsafe { slot.as_ptr().read() };
    // SAFETY: its value is out.
    unsafe { free(slot) };
    link
}

/// Frees a slot whose link has been moved out or dropped.
///
/// # Safety
///
/// `slot` must be made by [`make`], its value gone, and not used after.
pub(super) unsafe fn free(slot: NonNull<Link>) {
    let free = slot.as_ptr().cast::<Free>();
    let kept = KEPT_SLOTS
        .try_with(|kept| {
            if kept.count.get() >= KEPT {
                return false;
            }
            // SAFETY: the slot's value has been moved out; it is large and
            // aligned enough for a free slot.
            unsafe { free.write(Free { next: kept.first.get() }) };
            kept.first.set(free);
            kept.count.set(kept.count.get() + 1);
            true
        })
        .unwrap_or(false);
    if !kept {
        // SAFETY: made by `make` with the layout of a link; its value is gone.
        unsafe { dealloc(free.cast(), Layout::new::<Link>()) };
    }
}
