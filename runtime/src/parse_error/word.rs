//! The one-word representation of a [`ParseError`]: a tagged pointer, handled
//! by the few functions here that read `raw` (`bare`, `linked`, `link`,
//! `link_mut`, `existing_link_mut`, `into_link`, `index` and `drop`) and the
//! slots that hold links (`slots`); everything else goes through them.

use std::mem::ManuallyDrop;
use std::num::NonZeroUsize;
use std::ptr::NonNull;

use super::api::Report;
use super::cause::{Box, Held};
use super::slots;
use crate::errors::{Expected, Found, Mismatch};

/// The error of a rule: the rule's name, a position and an optional cause.
///
/// The position is an index into the whole input: a byte offset for `str`, an
/// element index for slices. The cause is usually another `ParseError` (the error
/// of the element that failed), so errors form a chain from the outermost rule to
/// the innermost; the last link's cause, if any, says what went wrong (for the
/// primitives of this crate, one of the values in [`errors`](crate::errors)).
///
/// # The report of a parse
///
/// An error that [`Rule::parse`](crate::Rule::parse) or
/// [`Rule::parse_prefix`](crate::Rule::parse_prefix) returns also carries what
/// the whole parse recorded: the [`furthest`](ParseError::furthest) failure (every
/// expectation at the furthest position that any primitive failed at) and the
/// furthest [`rejection`](ParseError::rejection) (a rule that matched but whose
/// `try_from` mapping refused the match). Its [`lead`](ParseError::lead), what
/// the message starts with, is the one of three candidates that got furthest:
///
/// - the rejection, ranked by the end of the input its rule matched: it wins a tie
///   with the furthest failure unless a primitive failed there after it (another
///   alternative reached the same point and read it differently);
/// - the furthest failure;
/// - the innermost link of the chain, when it lies further than both (a failure
///   that nothing recorded, such as a lookahead's or a hand-written rule's).
///
/// # Display
///
/// An error with a report displays as `at INDEX: ` and its
/// [`message`](ParseError::message): the lead, then the names of the rules on the
/// chain when the chain leads to the same failure. Any other error (one made by
/// [`ParseError::new`], or returned by `parse_at` itself) displays as its chain,
/// outermost first: each link as `NAME at INDEX` (or `at INDEX` for a link without
/// a name), links separated by `": "`, then `": "` and the final cause when there
/// is one. A link that repeats the position of the link just shown, and either has
/// no name or the same name, is left out, as it adds nothing. The alternate form
/// (`{:#}`) always shows the chain. [`ParseError::display_in`] shows positions as
/// line:column.
///
/// ```
/// use lor_vex::errors::{Expected, Found, Mismatch};
/// use lor_vex::{Box, ParseError};
///
/// let cause = Mismatch { expected: Expected::Literal("("), found: Found::Char('x') };
/// let literal = ParseError::new(Some(Box::new(cause)), None, 5);
/// let term = ParseError::new(Some(Box::new(literal)), Some("Term"), 5);
/// let expr = ParseError::new(Some(Box::new(term)), Some("Expr"), 3);
/// assert_eq!(expr.to_string(), "Expr at 3: Term at 5: expected \"(\", found 'x'");
/// assert_eq!(expr.innermost().index(), 5);
/// ```
///
/// A parse's error leads with its furthest failure:
///
/// ```
/// use lor_vex::{many0, opt, Rule};
///
/// // Digits, an optional fraction and a closing ';' after them.
/// let number = (many0('0'..='9'), opt(('.', '0'..='9')), ';');
/// let err = number.parse("12.x").unwrap_err();
/// assert_eq!(err.to_string(), "at 3: expected '0'..='9', found 'x'");
/// assert_eq!(format!("{err:#}"), "at 2: expected ';', found '.'");
/// ```
///
/// # Errors of the first pass
///
/// While the first pass of [`Rule::parse`](crate::Rule::parse) runs, the errors
/// that rules make and see are bare: they keep their position but neither a name
/// nor a cause, and [`ParseError::new`] drops the cause it is given. The error
/// that `parse` returns comes from its second pass, which builds the links of
/// every error that can be read, and only those: inside the items of a list
/// ([`sep_by`](crate::sep_by)) and inside a negative lookahead
/// ([`not`](crate::not)), whose errors are all dropped unread, errors are bare
/// in that pass too, and so they are in [`Rule::parse_at`](crate::Rule::parse_at)
/// called directly, outside a parse, which builds every other link. A
/// hand-written rule that decides by the cause or the name of an error it gets
/// from another rule would decide differently in the two passes; such a rule
/// should be parsed with
/// [`Options::single_pass`](crate::Options::single_pass), which builds every
/// link.
pub struct ParseError {
    /// A tagged pointer. Odd: a bare error, whose position is the address shifted
    /// right by one. Even: the error's [`Link`], owned, in a slot made by
    /// [`slots::make`].
    raw: NonNull<Link>,
}

/// A link of the chain, behind the pointer of a `ParseError` that is not bare.
pub(super) struct Link {
    pub(super) name: Option<&'static str>,
    pub(super) index: usize,
    pub(super) cause: Option<Box>,
    pub(super) report: Option<std::boxed::Box<Report>>,
}

// SAFETY: a `ParseError` owns its link as a box would, and a link is `Send` and
// `Sync` (checked below).
unsafe impl Send for ParseError {}
// SAFETY: as for `Send`.
unsafe impl Sync for ParseError {}

const _: () = {
    const fn send_and_sync<T: Send + Sync>() {}
    send_and_sync::<Link>();
    assert!(std::mem::size_of::<ParseError>() == std::mem::size_of::<usize>());
    assert!(std::mem::size_of::<Result<(), ParseError>>() == std::mem::size_of::<usize>());
};

/// A cause that stands in for an instant while another is moved out of its place.
pub(super) const PLACEHOLDER: Mismatch = Mismatch { expected: Expected::End, found: Found::End };

/// The largest position that a bare error holds in its word; errors further on
/// (only possible in slices of zero-sized tokens) get a link.
pub(super) const BARE_MAX: usize = usize::MAX >> 1;

impl Drop for ParseError {
    #[inline]
    fn drop(&mut self) {
        if self.raw.addr().get() & 1 == 0 {
            // SAFETY: an even pointer is the error's own link, dropped only here.
            unsafe { drop_links(self.raw) }
        }
    }
}

/// Drops a chain of links one after the other, so that a chain as long as the
/// input is deep does not take as deep a recursion to drop.
///
/// # Safety
///
/// `raw` must be an owned link made by [`slots::make`], not used after.
#[cold]
#[inline(never)]
unsafe fn drop_links(raw: NonNull<Link>) {
    let mut next = Some(raw);
    while let Some(slot) = next {
        let link = slot.as_ptr();
        // SAFETY: an owned link (as the caller promises, then as the cause of the
        // one before): its cause is moved out and its report dropped, and then its
        // memory is freed without dropping it again. Its name and position need
        // no drop.
        // Only the word of an inner error is read out of the link, where it lies,
        // so that a link dropped soon after it was made reads back what the stores
        // that made it wrote.
        next = unsafe {
            std::ptr::drop_in_place(&raw mut (*link).report);
            let inner = match &mut (*link).cause {
                Some(Box(Held::Parse(inner))) => std::ptr::read(inner).into_slot(),
                // The cause of most links, which holds nothing to drop.
                None | Some(Box(Held::Mismatch(_))) => None,
                cause => {
                    std::ptr::drop_in_place(cause);
                    None
                }
            };
            slots::free(slot);
            inner
        };
    }
}

impl ParseError {
    /// A bare error at `index`: no name, no cause, nothing on the heap.
    #[inline(always)]
    pub(crate) fn bare(index: usize) -> ParseError {
        if index > BARE_MAX {
            return ParseError::bare_far(index);
        }
        let tagged = NonZeroUsize::new((index << 1) | 1).expect("an odd number is not zero");
        ParseError { raw: NonNull::without_provenance(tagged) }
    }

    /// A bare error at a position of text, for the fast path of the
    /// primitives over `str`. A position is where the input lies in the whole
    /// input (the contract of [`Rule::parse_at`](crate::Rule::parse_at)), a
    /// byte offset of a text, which holds at most `isize::MAX` bytes: it fits
    /// in the word without the check of [`ParseError::bare`], which would cost
    /// a test and a call out of line at every failure of the rules that
    /// inline the primitive. A caller that breaks the contract with a position
    /// past any text gets a bare error whose position lost its top bit.
    #[inline(always)]
    pub(crate) fn bare_in_text(index: usize) -> ParseError {
        let tagged = NonZeroUsize::new((index << 1) | 1).expect("an odd number is not zero");
        ParseError { raw: NonNull::without_provenance(tagged) }
    }

    /// [`ParseError::bare`] past the positions that fit in a word: out of line,
    /// so that its link takes no room in the frames of the rules that make bare
    /// errors.
    #[cold]
    #[inline(never)]
    fn bare_far(index: usize) -> ParseError {
        ParseError::linked(Link { name: None, index, cause: None, report: None })
    }

    /// Whether the error is bare.
    #[inline(always)]
    pub(super) fn is_bare(&self) -> bool {
        self.raw.addr().get() & 1 == 1
    }

    /// An error with its link on the heap.
    #[inline(never)]
    pub(super) fn linked(link: Link) -> ParseError {
        ParseError::linked_here(|| link)
    }

    /// [`ParseError::linked`], made in place in the caller: for the functions
    /// that make links all the time, so that the link's fields are stored
    /// straight into its slot.
    #[inline(always)]
    pub(super) fn linked_here(link: impl FnOnce() -> Link) -> ParseError {
        ParseError { raw: slots::make(link) }
    }

    /// The error's link, or `None` for a bare error.
    #[inline(always)]
    pub(super) fn link(&self) -> Option<&Link> {
        if self.raw.addr().get() & 1 == 1 {
            return None;
        }
        // SAFETY: an even pointer is the error's own link, alive while it is.
        Some(unsafe { self.raw.as_ref() })
    }

    /// The error's link, made first for a bare error.
    pub(super) fn link_mut(&mut self) -> &mut Link {
        if self.raw.addr().get() & 1 == 1 {
            *self = ParseError::linked(Link { name: None, index: self.index(), cause: None, report: None });
        }
        // SAFETY: an even pointer is the error's own link, borrowed with `self`.
        unsafe { self.raw.as_mut() }
    }

    /// The error's link to change, or `None` for a bare error.
    #[inline(always)]
    pub(super) fn existing_link_mut(&mut self) -> Option<&mut Link> {
        if self.raw.addr().get() & 1 == 1 {
            return None;
        }
        // SAFETY: an even pointer is the error's own link, borrowed with `self`.
        Some(unsafe { self.raw.as_mut() })
    }

    /// Takes the error apart into the slot of its link, or `None` for a bare error.
    fn into_slot(self) -> Option<NonNull<Link>> {
        let this = ManuallyDrop::new(self);
        (this.raw.addr().get() & 1 == 0).then_some(this.raw)
    }

    /// Takes the error apart into its link, or `None` for a bare error.
    pub(super) fn into_link(self) -> Option<Link> {
        let this = ManuallyDrop::new(self);
        if this.raw.addr().get() & 1 == 1 {
            return None;
        }
        // SAFETY: an even pointer is the error's own link; `this` is not dropped,
        // so the link is taken once.
        Some(unsafe { slots::take(this.raw) })
    }

    /// The position of the error in the whole input.
    ///
    /// ```
    /// let err = lor_vex::ParseError::new(None, None, 12);
    /// assert_eq!(err.index(), 12);
    /// ```
    #[inline]
    pub fn index(&self) -> usize {
        match self.link() {
            Some(link) => link.index,
            None => self.raw.addr().get() >> 1,
        }
    }
}
