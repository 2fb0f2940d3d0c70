//! [`ParseError`], the error of every rule, and [`Box`], the owner of its cause.
//!
//! A rule that fails returns one `ParseError`: the rule's name, a position and an
//! optional cause. Generated rules box the error of the element that failed as the
//! cause of their own, so a failure deep inside a grammar reaches the caller as a
//! chain of errors from the outermost rule to the innermost, ending in the cause
//! that a primitive rule reported (see [`errors`](crate::errors)).
//!
//! The chain is the story of the last alternative tried, which is often not the
//! one that got furthest; so the entry methods [`Rule::parse`] and
//! [`Rule::parse_prefix`] also track the furthest failure of the whole parse and
//! attach it, with the furthest rejection, as the error's *report*, which decides
//! what the error's message leads with (see [`ParseError`] and [`Lead`]).
//!
//! # Cost
//!
//! A `ParseError` is one word, so that a `Result` carrying it stays small on its
//! way up through every rule. Most failures of a parse are expected and thrown
//! away (the end of every repetition, each alternative tried before the one that
//! matches), so the first pass of [`Rule::parse`] makes *bare* errors: the word
//! holds the position and nothing else, and neither making nor dropping one
//! touches the heap. Everywhere else (the recording pass that builds the error a
//! parse returns, and `parse_at` called directly) an error is a pointer to its
//! link: name, position, cause and report. Boxing a `ParseError` or a
//! [`Mismatch`] as a cause moves it into the [`Box`] without allocating.
//!
//! [`Rule::parse`]: crate::Rule::parse
//! [`Rule::parse_prefix`]: crate::Rule::parse_prefix

// The one-word representation is a tagged pointer, handled by the few functions
// of `ParseError` that read `raw` (`bare`, `linked`, `link`, `link_mut`,
// `into_link`, `share` and `drop`) and the slots that hold links (`slots`);
// everything else goes through them.

use std::any::TypeId;
use std::error::Error;
use std::fmt;
use std::marker::PhantomData;
use std::mem::ManuallyDrop;
use std::num::NonZeroUsize;
use std::ops::Deref;
use std::ptr::NonNull;
use std::sync::Arc;

use crate::errors::{self, ExhaustedInput, Expected, Found, Mismatch, ShowFound, TooDeep, Unexpected};
use crate::text::line_col;
use crate::tracker::{self, Furthest, Recorded, Rejection};

/// The cause type that [`Box`] holds: any error that may cross threads.
type Cause = dyn Error + Send + Sync + 'static;

/// An owned error value: the cause of a [`ParseError`].
///
/// Generated code boxes every cause through this type, never through the prelude's
/// box, because the causes it boxes are of three kinds that one parameter must take:
/// a `ParseError`, [`errors::ExhaustedInput`](crate::errors::ExhaustedInput) and
/// the error of a user's `try_from` mapping, which may be any
/// `std::error::Error + Send + Sync + 'static`, a `String` or a `&str`.
/// [`Box::new`] takes all of them through the standard conversions into a boxed
/// error; a `ParseError` or a [`Mismatch`] it holds as it is, without allocating.
///
/// It dereferences to the error inside, so `downcast_ref` reads it back:
///
/// ```
/// use lor_vex::errors::ExhaustedInput;
/// use lor_vex::Box;
///
/// let boxed = Box::new(ExhaustedInput);
/// assert!(boxed.downcast_ref::<ExhaustedInput>().is_some());
///
/// let message = Box::new("not a number");
/// assert_eq!(message.to_string(), "not a number");
/// ```
pub struct Box(Held);

/// What a [`Box`] holds: the two causes that rules make all the time as they are,
/// any other behind a standard box.
enum Held {
    Parse(ParseError),
    Mismatch(Mismatch),
    Other(std::boxed::Box<Cause>),
    /// A cause shared between copies of an error (see [`ParseError::share`]).
    Shared(Arc<Cause>),
}

impl Box {
    /// Boxes an error, a `String` or a `&str` (anything that converts into a boxed
    /// `dyn Error + Send + Sync`).
    ///
    /// ```
    /// let parsed: Result<u8, _> = "300".parse::<u8>();
    /// let boxed = lor_vex::Box::new(parsed.unwrap_err());
    /// assert_eq!(boxed.to_string(), "number too large to fit in target type");
    ///
    /// let owned = lor_vex::Box::new(format!("bad {}", "digit"));
    /// assert_eq!(owned.to_string(), "bad digit");
    /// ```
    #[inline(always)]
    pub fn new<E>(error: E) -> Box
    where
        E: Into<std::boxed::Box<Cause>>,
    {
        if same_type::<E, ParseError>() {
            // SAFETY: `E` is `ParseError`.
            return Box(Held::Parse(unsafe { move_as::<E, ParseError>(error) }));
        }
        if same_type::<E, Mismatch>() {
            // SAFETY: `E` is `Mismatch`.
            return Box(Held::Mismatch(unsafe { move_as::<E, Mismatch>(error) }));
        }
        Box(Held::Other(error.into()))
    }

    /// The standard box inside.
    ///
    /// ```
    /// let inner: Box<dyn std::error::Error + Send + Sync> = lor_vex::Box::new("oops").into_inner();
    /// assert_eq!(inner.to_string(), "oops");
    /// ```
    pub fn into_inner(self) -> std::boxed::Box<Cause> {
        match self.0 {
            Held::Parse(error) => std::boxed::Box::new(error),
            Held::Mismatch(mismatch) => std::boxed::Box::new(mismatch),
            Held::Other(other) => other,
            Held::Shared(shared) => std::boxed::Box::new(shared),
        }
    }
}

/// Whether `A` is `B`. `A` need not be `'static`: lifetimes take no part in a
/// type's identity, and `B`, which has none, is `A` whatever lifetimes `A` has.
#[inline(always)]
fn same_type<A, B: 'static>() -> bool {
    type_id_of::<A>() == TypeId::of::<B>()
}

/// The type id of `T`, whose lifetimes, like every type id's, do not count; so
/// `T` need not be `'static`.
#[inline(always)]
pub(crate) fn type_id_of<T: ?Sized>() -> TypeId {
    trait Probe {
        fn type_id(&self) -> TypeId
        where
            Self: 'static;
    }
    impl<T: ?Sized> Probe for PhantomData<T> {
        fn type_id(&self) -> TypeId
        where
            Self: 'static,
        {
            TypeId::of::<T>()
        }
    }
    let probe = PhantomData::<T>;
    let probe: &dyn Probe = &probe;
    // SAFETY: the two types differ only in the trait object's lifetime bound,
    // which changes neither layout nor vtable. The method reads nothing through
    // `self`; it only names `T`, whose type id does not depend on its lifetimes.
    let probe: &(dyn Probe + 'static) = unsafe { std::mem::transmute::<&dyn Probe, &(dyn Probe + 'static)>(probe) };
    probe.type_id()
}

/// Moves `value` into the type `B`.
///
/// # Safety
///
/// `A` must be `B` (lifetimes aside; see [`same_type`]).
#[inline(always)]
unsafe fn move_as<A, B>(value: A) -> B {
    let value = ManuallyDrop::new(value);
    // SAFETY: the same type, read once from a value that is not dropped.
    unsafe { std::ptr::read((&*value as *const A).cast::<B>()) }
}

impl Deref for Box {
    type Target = Cause;

    #[inline]
    fn deref(&self) -> &Cause {
        match &self.0 {
            Held::Parse(error) => error,
            Held::Mismatch(mismatch) => mismatch,
            Held::Other(other) => &**other,
            Held::Shared(shared) => &**shared,
        }
    }
}

impl fmt::Debug for Box {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Debug::fmt(&**self, f)
    }
}

impl fmt::Display for Box {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(&**self, f)
    }
}

impl From<Box> for std::boxed::Box<Cause> {
    fn from(boxed: Box) -> Self {
        boxed.into_inner()
    }
}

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
/// in that pass too. A hand-written rule that decides by the cause or the name
/// of an error it gets from another rule would decide differently in the two
/// passes; such a rule should be parsed with
/// [`Options::single_pass`](crate::Options::single_pass), which builds every
/// link.
pub struct ParseError {
    /// A tagged pointer. Odd: a bare error, whose position is the address shifted
    /// right by one. Even: the error's [`Link`], owned, in a slot made by
    /// [`slots::make`].
    raw: NonNull<Link>,
}

/// A link of the chain, behind the pointer of a `ParseError` that is not bare.
struct Link {
    name: Option<&'static str>,
    index: usize,
    cause: Option<Box>,
    report: Option<std::boxed::Box<Report>>,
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
const PLACEHOLDER: Mismatch = Mismatch { expected: Expected::End, found: Found::End };

/// The largest position that a bare error holds in its word; errors further on
/// (only possible in slices of zero-sized tokens) get a link.
const BARE_MAX: usize = usize::MAX >> 1;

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

/// The memory of links. The recording pass of a parse makes a link for nearly
/// every failure and drops most of them at once, so each thread keeps a few freed
/// slots for the next links instead of handing them back to the allocator.
mod slots {
    use std::alloc::{alloc, dealloc, handle_alloc_error, Layout};
    use std::cell::Cell;
    use std::ptr::NonNull;

    use super::Link;

    /// How many free slots a thread keeps.
    const KEPT: usize = 64;

    /// A free slot: the memory of a link, holding the next free slot.
    struct Free {
        next: *mut Free,
    }

    const _: () = assert!(
        std::mem::size_of::<Free>() <= std::mem::size_of::<Link>()
            && std::mem::align_of::<Free>() <= std::mem::align_of::<Link>()
    );

    /// A thread's free slots, handed back to the allocator when the thread ends.
    struct Kept {
        first: Cell<*mut Free>,
        count: Cell<usize>,
    }

    impl Drop for Kept {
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

    thread_local! {
        static KEPT_SLOTS: Kept = const { Kept { first: Cell::new(std::ptr::null_mut()), count: Cell::new(0) } };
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
}

/// What a tracked parse recorded, and which of its candidates leads the message.
#[derive(Debug, Clone)]
struct Report {
    furthest: Option<Furthest>,
    rejection: Option<Rejection>,
    lead: LeadKind,
}

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
enum LeadKind {
    Expected,
    Rejected,
    Link,
}

/// Whether `cause` is one of the causes this crate reports for input that does not
/// match (or a link of the chain), as opposed to a rejection of a match.
fn is_expectation_cause(cause: &Cause) -> bool {
    cause.is::<ParseError>()
        || cause.is::<Mismatch>()
        || cause.is::<ExhaustedInput>()
        || cause.is::<Unexpected>()
        || cause.is::<TooDeep>()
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
    fn is_bare(&self) -> bool {
        self.raw.addr().get() & 1 == 1
    }

    /// An error with its link on the heap.
    #[inline(never)]
    fn linked(link: Link) -> ParseError {
        ParseError::linked_here(|| link)
    }

    /// [`ParseError::linked`], made in place in the caller: for the functions
    /// that make links all the time, so that the link's fields are stored
    /// straight into its slot.
    #[inline(always)]
    fn linked_here(link: impl FnOnce() -> Link) -> ParseError {
        ParseError { raw: slots::make(link) }
    }

    /// The error's link, or `None` for a bare error.
    #[inline(always)]
    fn link(&self) -> Option<&Link> {
        if self.raw.addr().get() & 1 == 1 {
            return None;
        }
        // SAFETY: an even pointer is the error's own link, alive while it is.
        Some(unsafe { self.raw.as_ref() })
    }

    /// The error's link, made first for a bare error.
    fn link_mut(&mut self) -> &mut Link {
        if self.raw.addr().get() & 1 == 1 {
            *self = ParseError::linked(Link { name: None, index: self.index(), cause: None, report: None });
        }
        // SAFETY: an even pointer is the error's own link, borrowed with `self`.
        unsafe { self.raw.as_mut() }
    }

    /// Takes the error apart into the slot of its link, or `None` for a bare error.
    fn into_slot(self) -> Option<NonNull<Link>> {
        let this = ManuallyDrop::new(self);
        (this.raw.addr().get() & 1 == 0).then_some(this.raw)
    }

    /// Takes the error apart into its link, or `None` for a bare error.
    fn into_link(self) -> Option<Link> {
        let this = ManuallyDrop::new(self);
        if this.raw.addr().get() & 1 == 1 {
            return None;
        }
        // SAFETY: an even pointer is the error's own link; `this` is not dropped,
        // so the link is taken once.
        Some(unsafe { slots::take(this.raw) })
    }

    /// An error of the rule `name` at position `index`, caused by `cause`.
    ///
    /// Generated code calls it as
    /// `ParseError::new(Some(Box::new(err)), rule.name().or(self.name()), *index)`.
    ///
    /// During a tracked parse (see [the report](ParseError#the-report-of-a-parse)),
    /// a cause other than a `ParseError`, a [`Mismatch`], [`ExhaustedInput`],
    /// [`Unexpected`] or [`TooDeep`] (in practice the error of a `try_from`
    /// mapping) is recorded as a rejection of the match that ended where the cursor
    /// was last moved. During the first pass of a parse, or with a bare error as
    /// its cause, it makes a bare error (see
    /// [above](ParseError#errors-of-the-first-pass)).
    ///
    /// ```
    /// use lor_vex::errors::ExhaustedInput;
    /// use lor_vex::{Box, ParseError};
    ///
    /// let err = ParseError::new(Some(Box::new(ExhaustedInput)), Some("Value"), 0);
    /// assert_eq!(err.to_string(), "Value at 0: no alternative matched");
    /// let bare = ParseError::new(None, None, 7);
    /// assert_eq!(bare.to_string(), "at 7");
    /// ```
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    pub fn new(cause: Option<Box>, name: Option<&'static str>, index: usize) -> ParseError {
        // Wrapping a bare error, which only the first pass makes, is part of that
        // pass: the result is bare, and the cause holds nothing to drop. This is
        // the only part that generated code inlines at each of its failures; the
        // rest is out of line, and the causes that generated code makes (an
        // error of a rule, `ExhaustedInput`, the error of a mapping) go there
        // in registers, without a place in the rule's frame for a whole `Box`.
        match cause {
            Some(Box(Held::Parse(inner))) => {
                if inner.is_bare() {
                    std::mem::forget(inner);
                    return ParseError::bare(index);
                }
                ParseError::new_wrapping(inner, name, index)
            }
            Some(Box(Held::Other(other))) => ParseError::new_boxed(other, name, index),
            cause => ParseError::new_other(cause, name, index),
        }
    }

    /// [`ParseError::new`] of a cause that is an error with a link: the error
    /// goes in a register, where a whole [`Box`] would take a place in the
    /// frame of each rule that fails this way.
    #[inline(never)]
    fn new_wrapping(cause: ParseError, name: Option<&'static str>, index: usize) -> ParseError {
        ParseError::new_other(Some(Box(Held::Parse(cause))), name, index)
    }

    /// [`ParseError::new`] of a cause in a standard box.
    #[inline(never)]
    fn new_boxed(cause: std::boxed::Box<Cause>, name: Option<&'static str>, index: usize) -> ParseError {
        ParseError::new_other(Some(Box(Held::Other(cause))), name, index)
    }

    #[inline(never)]
    fn new_other(cause: Option<Box>, name: Option<&'static str>, index: usize) -> ParseError {
        if tracker::bare() {
            drop(cause);
            return ParseError::bare(index);
        }
        if tracker::recording() {
            if let Some(Box(held @ (Held::Other(_) | Held::Shared(_)))) = &cause {
                let cause: &Cause = match held {
                    Held::Other(other) => &**other,
                    Held::Shared(shared) => &**shared,
                    _ => unreachable!("matched above"),
                };
                if !is_expectation_cause(cause) {
                    tracker::reject(index, cause);
                }
            }
        }
        if tracker::dropped() {
            drop(cause);
            return ParseError::bare(index);
        }
        ParseError::linked_here(|| Link { name, index, cause, report: None })
    }

    /// The name of the rule that reported the error, if it has one.
    ///
    /// ```
    /// let err = lor_vex::ParseError::new(None, Some("Expr"), 0);
    /// assert_eq!(err.name(), Some("Expr"));
    /// ```
    pub fn name(&self) -> Option<&'static str> {
        self.link().and_then(|link| link.name)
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

    /// The cause, if any.
    ///
    /// ```
    /// use lor_vex::errors::ExhaustedInput;
    /// use lor_vex::{Box, ParseError};
    ///
    /// let err = ParseError::new(Some(Box::new(ExhaustedInput)), None, 0);
    /// assert!(err.cause().unwrap().is::<ExhaustedInput>());
    /// assert!(ParseError::new(None, None, 0).cause().is_none());
    /// ```
    pub fn cause(&self) -> Option<&(dyn Error + Send + Sync + 'static)> {
        self.link().and_then(|link| link.cause.as_deref())
    }

    /// Takes the cause out of the error.
    ///
    /// ```
    /// let err = lor_vex::ParseError::new(Some(lor_vex::Box::new("bad")), None, 0);
    /// assert_eq!(err.into_cause().unwrap().to_string(), "bad");
    /// ```
    pub fn into_cause(self) -> Option<Box> {
        self.into_link().and_then(|link| link.cause)
    }

    /// The links of the chain: this error, then every `ParseError` reached through
    /// the causes, outermost first.
    ///
    /// ```
    /// use lor_vex::{Box, ParseError};
    ///
    /// let inner = ParseError::new(Some(Box::new("bad")), Some("Term"), 4);
    /// let outer = ParseError::new(Some(Box::new(inner)), Some("Expr"), 0);
    /// let names: Vec<_> = outer.chain().map(|link| link.name()).collect();
    /// assert_eq!(names, [Some("Expr"), Some("Term")]);
    /// ```
    pub fn chain(&self) -> Chain<'_> {
        Chain { next: Some(self) }
    }

    /// The innermost link of the chain: the error reported closest to the failure,
    /// whose position is usually the one to show a user.
    ///
    /// ```
    /// use lor_vex::{Box, ParseError};
    ///
    /// let inner = ParseError::new(Some(Box::new("bad")), None, 9);
    /// let outer = ParseError::new(Some(Box::new(inner)), Some("Expr"), 0);
    /// assert_eq!(outer.innermost().index(), 9);
    /// assert_eq!(outer.innermost().cause().unwrap().to_string(), "bad");
    /// ```
    pub fn innermost(&self) -> &ParseError {
        let mut link = self;
        for next in self.chain() {
            link = next;
        }
        link
    }

    /// Displays the error like its `Display`, with every position shown as
    /// line:column of `text`, the input that was parsed (see [`line_col`]).
    ///
    /// ```
    /// use lor_vex::{Box, ParseError};
    ///
    /// let text = "let x =\n  ;";
    /// let inner = ParseError::new(Some(Box::new("expected a value")), None, 10);
    /// let outer = ParseError::new(Some(Box::new(inner)), Some("Let"), 0);
    /// assert_eq!(
    ///     outer.display_in(text).to_string(),
    ///     "Let at 1:1: at 2:3: expected a value"
    /// );
    /// ```
    pub fn display_in<'a>(&'a self, text: &'a str) -> DisplayIn<'a> {
        DisplayIn { error: self, text }
    }

    /// The error of a primitive that expected `expected` at `index` and found `found`
    /// there: a [`Mismatch`] without a name. During a tracked parse it is also
    /// recorded as a failure at `index`, so a hand-written primitive that fails this
    /// way takes part in the [furthest failure](ParseError::furthest). During the
    /// first pass of a parse it is bare and costs nothing.
    ///
    /// ```
    /// use lor_vex::errors::{Expected, Found};
    /// use lor_vex::ParseError;
    ///
    /// let err = ParseError::mismatch(Expected::Class("a keyword"), Found::Token, 4);
    /// assert_eq!(err.to_string(), "at 4: expected a keyword, found a token");
    /// ```
    #[inline]
    pub fn mismatch(expected: Expected, found: Found, index: usize) -> ParseError {
        if tracker::bare() {
            return ParseError::bare(index);
        }
        ParseError::recorded_mismatch(expected, found, found, index)
    }

    /// The error of a primitive, recorded as a failure that found `here`, which
    /// may differ from the `found` of the error (a literal's error names the first
    /// character that differs, its record what is at its start).
    #[inline(never)]
    #[cold]
    pub(crate) fn recorded_mismatch(expected: Expected, here: Found, found: Found, index: usize) -> ParseError {
        tracker::expect(index, expected, here, found);
        if tracker::dropped() {
            return ParseError::bare(index);
        }
        let cause = Mismatch { expected, found };
        ParseError::linked_here(|| Link { name: None, index, cause: Some(Box(Held::Mismatch(cause))), report: None })
    }

    /// The error of a primitive that ran out of stack (see [`TooDeep`]).
    #[inline(never)]
    #[cold]
    pub(crate) fn too_deep(index: usize) -> ParseError {
        if tracker::bare() {
            return ParseError::bare(index);
        }
        ParseError::nesting_too_deep(index)
    }

    /// The error that a parse returns when it ran out of stack at `index`: one
    /// link, whatever the pass.
    #[cold]
    pub(crate) fn nesting_too_deep(index: usize) -> ParseError {
        let cause = Box(Held::Other(std::boxed::Box::new(TooDeep)));
        ParseError::linked(Link { name: None, index, cause: Some(cause), report: None })
    }

    /// Makes every cause of the chain one that copies share, and returns a copy:
    /// for a cache that hands out the same failure again.
    pub(crate) fn share(&mut self) -> ParseError {
        let mut next = Some(&mut *self);
        while let Some(error) = next.take() {
            if error.is_bare() {
                break;
            }
            // SAFETY: the error is not bare, so its pointer is its own link.
            let link = unsafe { error.raw.as_mut() };
            match &mut link.cause {
                Some(Box(Held::Parse(inner))) => next = Some(inner),
                Some(Box(held @ Held::Other(_))) => {
                    let Held::Other(other) = std::mem::replace(held, Held::Mismatch(PLACEHOLDER)) else {
                        unreachable!("matched above");
                    };
                    *held = Held::Shared(Arc::from(other));
                }
                _ => {}
            }
        }
        self.copy()
    }

    /// A copy of the error, link for link; a cause that [`ParseError::share`] has
    /// not made shared, and that is not one of this crate's, is copied as its
    /// message.
    pub(crate) fn copy(&self) -> ParseError {
        let links: Vec<&ParseError> = self.chain().collect();
        let mut copy: Option<ParseError> = None;
        for error in links.iter().rev() {
            copy = Some(match error.link() {
                // Only the innermost error can be bare: a bare error has no cause.
                None => ParseError::bare(error.index()),
                Some(link) => {
                    let cause = match copy.take() {
                        Some(inner) => Some(Box(Held::Parse(inner))),
                        None => link.cause.as_ref().map(|cause| match &cause.0 {
                            Held::Parse(inner) => Box(Held::Parse(inner.copy())),
                            Held::Mismatch(mismatch) => Box(Held::Mismatch(*mismatch)),
                            Held::Shared(shared) => Box(Held::Shared(Arc::clone(shared))),
                            Held::Other(other) => Box(Held::Other(std::boxed::Box::from(other.to_string()))),
                        }),
                    };
                    ParseError::linked(Link { name: link.name, index: link.index, cause, report: link.report.clone() })
                }
            });
        }
        copy.expect("a chain has a link")
    }

    fn report(&self) -> Option<&Report> {
        self.link().and_then(|link| link.report.as_deref())
    }

    /// The furthest failure of the parse that returned this error: what was
    /// expected at the furthest position any primitive failed at. `None` for an
    /// error that no [`Rule::parse`](crate::Rule::parse) or
    /// [`Rule::parse_prefix`](crate::Rule::parse_prefix) returned, or when no
    /// primitive failed outside lookahead.
    ///
    /// ```
    /// use lor_vex::errors::{Expected, Found};
    /// use lor_vex::{opt, Rule};
    ///
    /// // The chain reports the last attempt, `'b'` at 0; the optional "ax" got further.
    /// let rule = (opt(('a', 'x')), 'b');
    /// let err = rule.parse("ay").unwrap_err();
    /// assert_eq!(err.innermost().index(), 0);
    /// let furthest = err.furthest().unwrap();
    /// assert_eq!((furthest.index, furthest.found), (1, Found::Char('y')));
    /// assert_eq!(furthest.expected, [Expected::Char('x')]);
    ///
    /// let mut input = "ay";
    /// let mut index = 0;
    /// assert!(rule.parse_at(&mut input, &mut index).unwrap_err().furthest().is_none());
    /// ```
    pub fn furthest(&self) -> Option<&Furthest> {
        self.report().and_then(|report| report.furthest.as_ref())
    }

    /// The furthest rejection of the parse that returned this error, if a rule's
    /// match was rejected during it (see [`Rejection`]); it is kept even where it
    /// does not lead the message.
    ///
    /// ```
    /// use lor_vex::{many1, map, recognize, NamedRule, ParseError, Rule};
    ///
    /// // A byte: digits whose value must fit, rejected by the rule otherwise.
    /// struct Byte;
    /// impl NamedRule for Byte {
    ///     fn name(&self) -> Option<&'static str> {
    ///         Some("Byte")
    ///     }
    /// }
    /// impl<'input> Rule<'input, str> for Byte {
    ///     type Output = u8;
    ///     fn parse_at<'cursor, 'this, 'index>(
    ///         &'this self,
    ///         input: &'cursor mut &'input str,
    ///         index: &'index mut usize,
    ///     ) -> Result<u8, ParseError>
    ///     where
    ///         'input: 'this,
    ///     {
    ///         let start = *index;
    ///         let digits = recognize(many1('0'..='9')).parse_at(input, index)?;
    ///         digits.parse().map_err(|err| ParseError::new(Some(lor_vex::Box::new(err)), None, start))
    ///     }
    /// }
    ///
    /// let err = Byte.parse("300").unwrap_err();
    /// assert_eq!(err.rejection().unwrap().message, "number too large to fit in target type");
    /// assert_eq!(err.to_string(), "at 0: number too large to fit in target type");
    /// ```
    pub fn rejection(&self) -> Option<&Rejection> {
        self.report().and_then(|report| report.rejection.as_ref())
    }

    /// What the error's message leads with: for an error with a report, the
    /// candidate that got furthest (see [the report](ParseError#the-report-of-a-parse)),
    /// otherwise the innermost link of the chain.
    ///
    /// ```
    /// use lor_vex::{Lead, ParseError, Rule};
    ///
    /// let err = ('a', 'b').parse("ax").unwrap_err();
    /// match err.lead() {
    ///     Lead::Expected(furthest) => assert_eq!(furthest.index, 1),
    ///     other => panic!("{other:?}"),
    /// }
    /// assert_eq!(err.lead().index(), 1);
    ///
    /// let built = ParseError::new(None, Some("Item"), 7);
    /// assert!(matches!(built.lead(), Lead::Link(link) if link.index() == 7));
    /// ```
    pub fn lead(&self) -> Lead<'_> {
        let Some(report) = self.report() else {
            return Lead::Link(self.innermost());
        };
        match (report.lead, &report.furthest, &report.rejection) {
            (LeadKind::Expected, Some(furthest), _) => Lead::Expected(furthest),
            (LeadKind::Rejected, _, Some(rejection)) => Lead::Rejected(rejection),
            _ => Lead::Link(self.innermost()),
        }
    }

    /// The error's message without a position: the [`lead`](ParseError::lead),
    /// then, when the chain leads to the same failure, the names of the rules on
    /// it, outermost first, as ` (in A > B > C)` (only the innermost eight, after
    /// `... > `, on a longer chain). Show it after the position of the lead, in
    /// whatever form suits the input.
    ///
    /// ```
    /// use lor_vex::{line_col, Rule};
    ///
    /// lor_vex::define! {
    ///     grammar Pairs<str> {
    ///         Digit -> char = '0'..='9';
    ///         pub Pair -> (char, char) = _ '(', Digit, _ ',', Digit, _ ')';
    ///     }
    /// }
    ///
    /// let text = "(1,2]";
    /// let err = Pairs::Pair.parse(text).unwrap_err();
    /// let at = line_col(text, err.lead().index());
    /// assert_eq!(format!("{at}: {}", err.message()), "1:5: expected ')', found ']' (in Pair)");
    /// ```
    pub fn message(&self) -> Message<'_> {
        Message { error: self }
    }

    /// Attaches the report of the session whose parse failed with this error.
    pub(crate) fn with_report(mut self, recorded: Recorded) -> ParseError {
        let Recorded { furthest, rejection } = recorded;
        // The expectations and the rejection compete first; a tie goes to the later.
        let best = match (&furthest, &rejection) {
            (Some((furthest, expected_at)), Some((rejection, rejected_at))) => {
                if rejection.end > furthest.index || (rejection.end == furthest.index && rejected_at > expected_at) {
                    Some((LeadKind::Rejected, rejection.end))
                } else {
                    Some((LeadKind::Expected, furthest.index))
                }
            }
            (Some((furthest, _)), None) => Some((LeadKind::Expected, furthest.index)),
            (None, Some((rejection, _))) => Some((LeadKind::Rejected, rejection.end)),
            (None, None) => None,
        };
        let lead = match best {
            Some((kind, rank)) if self.innermost().index() <= rank => kind,
            _ => LeadKind::Link,
        };
        let furthest = furthest.map(|(furthest, _)| furthest);
        let rejection = rejection.map(|(rejection, _)| rejection);
        self.link_mut().report = Some(std::boxed::Box::new(Report { furthest, rejection, lead }));
        self
    }

    /// Whether the chain leads to the failure that the message leads with, so that
    /// the names on it say where that failure happened.
    fn chain_leads_to_lead(&self) -> bool {
        let innermost = self.innermost();
        match self.lead() {
            Lead::Expected(furthest) => innermost.index() == furthest.index,
            Lead::Rejected(rejection) => {
                innermost.index() == rejection.index
                    && innermost.cause().is_some_and(|cause| !is_expectation_cause(cause))
            }
            Lead::Link(_) => true,
        }
    }

    /// Writes ` (in A > B)`: the names on the chain, outermost first, each once in a
    /// row, at most the innermost [`CONTEXT_NAMES`].
    ///
    /// The innermost name is the rule that holds the failing primitive. When that
    /// rule started right at a furthest failure with several expectations, the
    /// others may come from its sibling alternatives, which it does not enclose, so
    /// it is left out: `""` parsed as JSON fails in `Value > Inner`, not in `Null`,
    /// the last alternative that `Inner` tried.
    fn write_context(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let mut names: Vec<&'static str> = Vec::new();
        let mut innermost_named = None;
        for link in self.chain() {
            if let Some(name) = link.name() {
                if names.last() != Some(&name) {
                    names.push(name);
                }
                innermost_named = Some(link);
            }
        }
        if let (Lead::Expected(furthest), Some(link)) = (self.lead(), innermost_named) {
            if furthest.expected.len() > 1 && link.index() == furthest.index {
                names.pop();
            }
        }
        if names.is_empty() {
            return Ok(());
        }
        f.write_str(" (in ")?;
        if names.len() > CONTEXT_NAMES {
            f.write_str("... > ")?;
            names.drain(..names.len() - CONTEXT_NAMES);
        }
        for (i, name) in names.iter().enumerate() {
            if i > 0 {
                f.write_str(" > ")?;
            }
            f.write_str(name)?;
        }
        f.write_str(")")
    }

    /// Writes the error as `Display` does, each position through `position` and
    /// what a primitive found through `show`.
    pub(crate) fn write(
        &self,
        f: &mut fmt::Formatter<'_>,
        position: &dyn Fn(usize, &mut fmt::Formatter<'_>) -> fmt::Result,
        show: ShowFound<'_>,
    ) -> fmt::Result {
        if self.report().is_none() || f.alternate() {
            return self.write_chain(f, position, show);
        }
        f.write_str("at ")?;
        position(self.lead().index(), f)?;
        f.write_str(": ")?;
        self.message().write(f, show)
    }

    /// Writes the chain, each position through `position`, what a primitive
    /// found through `show`.
    fn write_chain(
        &self,
        f: &mut fmt::Formatter<'_>,
        position: &dyn Fn(usize, &mut fmt::Formatter<'_>) -> fmt::Result,
        show: ShowFound<'_>,
    ) -> fmt::Result {
        let mut shown: Option<&ParseError> = None;
        let mut link = self;
        loop {
            let redundant = shown.is_some_and(|prev| {
                prev.index() == link.index() && (link.name().is_none() || link.name() == prev.name())
            });
            if !redundant {
                if shown.is_some() {
                    f.write_str(": ")?;
                }
                if let Some(name) = link.name() {
                    write!(f, "{name} ")?;
                }
                f.write_str("at ")?;
                position(link.index(), f)?;
                shown = Some(link);
            }
            match link.cause() {
                None => return Ok(()),
                Some(cause) => match cause.downcast_ref::<ParseError>() {
                    Some(inner) => link = inner,
                    None => {
                        f.write_str(": ")?;
                        return write_cause(f, cause, show);
                    }
                },
            }
        }
    }
}

impl fmt::Display for ParseError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.write(f, &|index, f| write!(f, "{index}"), &errors::show_found)
    }
}

/// Writes a cause, what a [`Mismatch`] found through `show`.
fn write_cause(f: &mut fmt::Formatter<'_>, cause: &Cause, show: ShowFound<'_>) -> fmt::Result {
    match cause.downcast_ref::<Mismatch>() {
        Some(mismatch) => mismatch.write(f, show),
        None => write!(f, "{cause}"),
    }
}

/// The most names that a message lists from the chain.
const CONTEXT_NAMES: usize = 8;

/// What a [`ParseError`]'s message leads with; see [`ParseError::lead`].
///
/// Displays as the failure itself, without its position:
///
/// ```
/// use lor_vex::{Lead, Rule};
///
/// let err = ("let", ' ', 'x').parse("let y").unwrap_err();
/// let lead: Lead<'_> = err.lead();
/// assert_eq!((lead.index(), lead.to_string()), (4, "expected 'x', found 'y'".to_string()));
/// ```
#[derive(Debug, Clone, Copy)]
pub enum Lead<'a> {
    /// The furthest failure of the parse.
    Expected(&'a Furthest),
    /// The furthest rejection of the parse.
    Rejected(&'a Rejection),
    /// The innermost link of the chain: its position and its cause.
    Link(&'a ParseError),
}

impl Lead<'_> {
    /// The position to show: where the furthest failure happened, where the
    /// rejected rule started, or the link's position.
    ///
    /// ```
    /// let err = lor_vex::Rule::parse(&'a', "b").unwrap_err();
    /// assert_eq!(err.lead().index(), 0);
    /// ```
    pub fn index(&self) -> usize {
        match self {
            Lead::Expected(furthest) => furthest.index,
            Lead::Rejected(rejection) => rejection.index,
            Lead::Link(link) => link.index(),
        }
    }

    /// Writes the lead as its `Display` does, what was found through `show`.
    fn write(&self, f: &mut fmt::Formatter<'_>, show: ShowFound<'_>) -> fmt::Result {
        match self {
            Lead::Expected(furthest) => errors::write_expected(f, &furthest.expected, furthest.found, show),
            Lead::Rejected(rejection) => write!(f, "{rejection}"),
            Lead::Link(link) => match ParseError::cause(link) {
                Some(cause) => write_cause(f, cause, show),
                None => f.write_str("failed"),
            },
        }
    }
}

impl fmt::Display for Lead<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.write(f, &errors::show_found)
    }
}

/// A [`ParseError`]'s message without a position; see [`ParseError::message`].
///
/// ```
/// use lor_vex::{Message, ParseError};
///
/// let inner = ParseError::new(Some(lor_vex::Box::new("bad digit")), None, 2);
/// let outer = ParseError::new(Some(lor_vex::Box::new(inner)), Some("Number"), 0);
/// let message: Message<'_> = outer.message();
/// assert_eq!(message.to_string(), "bad digit (in Number)");
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Message<'a> {
    error: &'a ParseError,
}

impl Message<'_> {
    /// Writes the message as its `Display` does, what was found through `show`.
    pub(crate) fn write(&self, f: &mut fmt::Formatter<'_>, show: ShowFound<'_>) -> fmt::Result {
        self.error.lead().write(f, show)?;
        if self.error.chain_leads_to_lead() {
            self.error.write_context(f)?;
        }
        Ok(())
    }
}

impl fmt::Display for Message<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.write(f, &errors::show_found)
    }
}

/// Shows the chain as a list of links, outermost first, then the innermost
/// link's cause and the report; a list, so that a chain as long as the input is
/// deep is not as deep a recursion.
impl fmt::Debug for ParseError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        struct Links<'a>(&'a ParseError);
        impl fmt::Debug for Links<'_> {
            fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.debug_list().entries(self.0.chain().map(|link| (link.name(), link.index()))).finish()
            }
        }
        f.debug_struct("ParseError")
            .field("links", &Links(self))
            .field("cause", &self.innermost().cause())
            .field("report", &self.report())
            .finish()
    }
}

impl Error for ParseError {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        match self.cause() {
            Some(cause) => Some(cause),
            None => None,
        }
    }
}

/// Iterator over the links of a [`ParseError`] chain; see [`ParseError::chain`].
///
/// ```
/// use lor_vex::{Box, Chain, ParseError};
///
/// let error = ParseError::new(Some(Box::new(ParseError::new(None, None, 2))), Some("A"), 0);
/// let links: Chain<'_> = error.chain();
/// assert_eq!(links.map(ParseError::index).collect::<Vec<_>>(), [0, 2]);
/// ```
#[derive(Debug, Clone)]
pub struct Chain<'a> {
    next: Option<&'a ParseError>,
}

impl<'a> Iterator for Chain<'a> {
    type Item = &'a ParseError;

    fn next(&mut self) -> Option<&'a ParseError> {
        let link = self.next?;
        self.next = link.cause().and_then(|cause| cause.downcast_ref::<ParseError>());
        Some(link)
    }
}

/// A [`ParseError`] displayed with line:column positions; see
/// [`ParseError::display_in`].
///
/// ```
/// use lor_vex::{DisplayIn, ParseError};
///
/// let error = ParseError::new(None, Some("Item"), 4);
/// let shown: DisplayIn<'_> = error.display_in("ab\ncd");
/// assert_eq!(shown.to_string(), "Item at 2:2");
/// ```
#[derive(Debug, Clone, Copy)]
pub struct DisplayIn<'a> {
    error: &'a ParseError,
    text: &'a str,
}

impl fmt::Display for DisplayIn<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let text = self.text;
        self.error.write(f, &|index, f| write!(f, "{}", line_col(text, index)), &errors::show_found)
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::ExhaustedInput;

    /// Builds a chain from links given outermost first, the last one holding `cause`.
    fn chain_of(links: &[(Option<&'static str>, usize)], cause: Option<&'static str>) -> ParseError {
        let mut error: Option<ParseError> = None;
        for &(name, index) in links.iter().rev() {
            let boxed = match error.take() {
                Some(inner) => Some(Box::new(inner)),
                None => cause.map(Box::new),
            };
            error = Some(ParseError::new(boxed, name, index));
        }
        error.expect("at least one link")
    }

    #[test]
    fn display_shows_the_chain_without_repeated_links() {
        struct Case {
            links: &'static [(Option<&'static str>, usize)],
            cause: Option<&'static str>,
            want: &'static str,
        }
        let cases = [
            Case { links: &[(Some("A"), 0)], cause: None, want: "A at 0" },
            Case { links: &[(None, 4)], cause: Some("boom"), want: "at 4: boom" },
            Case {
                links: &[(Some("A"), 0), (Some("B"), 2), (None, 5)],
                cause: Some("boom"),
                want: "A at 0: B at 2: at 5: boom",
            },
            // An unnamed link at the position just shown is left out.
            Case { links: &[(Some("A"), 3), (None, 3)], cause: Some("boom"), want: "A at 3: boom" },
            // So is a link with the same name and position.
            Case { links: &[(Some("B"), 3), (Some("B"), 3), (None, 3)], cause: Some("boom"), want: "B at 3: boom" },
            // A different name at the same position, or the same name elsewhere, stays.
            Case {
                links: &[(Some("A"), 3), (Some("B"), 3), (Some("B"), 6)],
                cause: None,
                want: "A at 3: B at 3: B at 6",
            },
            // A named link after an unnamed one at the same position stays.
            Case { links: &[(None, 1), (Some("B"), 1)], cause: Some("boom"), want: "at 1: B at 1: boom" },
        ];
        for case in cases {
            let error = chain_of(case.links, case.cause);
            assert_eq!(error.to_string(), case.want, "for links {:?}", case.links);
        }
    }

    #[test]
    fn chain_stops_at_the_first_cause_that_is_not_a_parse_error() {
        let inner = ParseError::new(Some(Box::new(ExhaustedInput)), Some("Term"), 4);
        let middle = ParseError::new(Some(Box::new(inner)), None, 2);
        let outer = ParseError::new(Some(Box::new(middle)), Some("Expr"), 0);

        let indices: Vec<usize> = outer.chain().map(ParseError::index).collect();
        assert_eq!(indices, [0, 2, 4]);
        assert_eq!(outer.innermost().name(), Some("Term"));
        assert!(outer.innermost().cause().unwrap().is::<ExhaustedInput>());

        // source() walks the same chain as the standard library sees it.
        let mut depth = 0;
        let mut source: Option<&dyn Error> = Some(&outer);
        while let Some(error) = source {
            depth += 1;
            source = error.source();
        }
        assert_eq!(depth, 4, "three parse errors and the final cause");
    }

    #[test]
    fn innermost_of_a_single_link_is_itself() {
        let error = ParseError::new(Some(Box::new("x")), Some("A"), 1);
        assert!(std::ptr::eq(error.innermost(), &error));
    }

    #[test]
    fn box_takes_every_kind_of_cause() {
        #[derive(Debug)]
        struct Custom;
        impl fmt::Display for Custom {
            fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.write_str("custom")
            }
        }
        impl Error for Custom {}

        let causes = [
            Box::new(ParseError::new(None, Some("R"), 1)),
            Box::new(ExhaustedInput),
            Box::new(Custom),
            Box::new(String::from("owned")),
            Box::new("borrowed"),
            Box::new("x".parse::<u32>().unwrap_err()),
        ];
        let shown: Vec<String> = causes.iter().map(ToString::to_string).collect();
        assert_eq!(
            shown,
            ["R at 1", "no alternative matched", "custom", "owned", "borrowed", "invalid digit found in string"]
        );
        assert!(causes[2].downcast_ref::<Custom>().is_some());
    }

    #[test]
    fn box_gives_back_what_it_holds_however_it_holds_it() {
        let mismatch = Mismatch { expected: Expected::Char('x'), found: Found::End };
        let inner = ParseError::new(Some(Box::new("bad")), Some("Inner"), 3);
        let text = String::from("borrowed, not static");
        let held = [
            Box::new(ParseError::new(Some(Box::new(inner)), Some("Outer"), 1)),
            Box::new(mismatch),
            Box::new(&text[..8]),
            Box::new(std::boxed::Box::new(ExhaustedInput) as std::boxed::Box<Cause>),
        ];
        let error = held[0].downcast_ref::<ParseError>().expect("a parse error");
        assert_eq!(error.chain().map(ParseError::name).collect::<Vec<_>>(), [Some("Outer"), Some("Inner")]);
        assert_eq!(held[1].downcast_ref::<Mismatch>(), Some(&mismatch));
        assert_eq!(held[2].to_string(), "borrowed");
        assert!(held[3].is::<ExhaustedInput>());

        // Out of the box, each is still the same error.
        let shown: Vec<String> = held.iter().map(ToString::to_string).collect();
        let unboxed: Vec<std::boxed::Box<Cause>> = held.into_iter().map(Box::into_inner).collect();
        assert_eq!(unboxed.iter().map(ToString::to_string).collect::<Vec<_>>(), shown);
        assert!(unboxed[0].is::<ParseError>() && unboxed[1].is::<Mismatch>());
    }

    #[test]
    fn a_bare_error_keeps_its_position_only() {
        for index in [0, 1, 12_345, BARE_MAX, BARE_MAX + 1, usize::MAX] {
            let error = ParseError::bare(index);
            assert_eq!(error.index(), index);
            assert_eq!((error.name(), error.cause().is_none(), error.report().is_none()), (None, true, true));
            assert_eq!(error.to_string(), format!("at {index}"));
            // An error that wraps a bare one is bare too, in any pass; past the
            // positions that fit in a word, errors have links.
            let wrapped = ParseError::new(Some(Box::new(ParseError::bare(index))), Some("Outer"), 3);
            let bare = index <= BARE_MAX;
            assert_eq!((wrapped.index(), wrapped.name().is_none(), wrapped.cause().is_none()), (3, bare, bare));
            let reported = error.with_report(recorded(None, None));
            assert_eq!((reported.index(), reported.to_string()), (index, format!("at {index}: failed")));
        }
    }

    #[test]
    fn a_chain_as_long_as_deep_input_drops_and_debugs_without_recursion() {
        // A recursion per link would need far more than this thread's stack.
        let thread = std::thread::Builder::new().stack_size(256 << 10).spawn(|| {
            let mut error = ParseError::new(Some(Box::new(ExhaustedInput)), None, 200_000);
            for index in (0..200_000).rev() {
                error = ParseError::new(Some(Box::new(error)), Some("Nested"), index);
            }
            assert_eq!(error.innermost().index(), 200_000);
            let shown = format!("{error:?}");
            assert!(shown.starts_with("ParseError { links: [(Some(\"Nested\"), 0), (Some(\"Nested\"), 1),"));
            assert!(
                shown.ends_with("(None, 200000)], cause: Some(ExhaustedInput), report: None }"),
                "{}",
                &shown[shown.len() - 80..]
            );
            drop(error);
        });
        thread.expect("a thread").join().expect("no stack overflow");
    }

    #[test]
    fn links_made_on_one_thread_are_dropped_on_any() {
        /// Errors dropped when its thread ends, maybe after the thread's free
        /// slots are gone.
        struct Late(Vec<ParseError>);
        thread_local! {
            static LATE: std::cell::RefCell<Late> = const { std::cell::RefCell::new(Late(Vec::new())) };
        }
        let chain = |depth: usize| {
            let mut error = ParseError::new(Some(Box::new("boom")), None, depth);
            for index in (0..depth).rev() {
                error = ParseError::new(Some(Box::new(error)), Some("Link"), index);
            }
            error
        };
        let made = std::thread::spawn(move || {
            let kept: Vec<ParseError> = (0..200).map(|_| chain(3)).collect();
            LATE.with(|late| late.borrow_mut().0.extend((0..100).map(|_| chain(3))));
            kept
        });
        let kept = made.join().expect("the thread that made them");
        // Dropped here, on a thread whose slots they did not come from, and made
        // again from those slots.
        drop(kept);
        let again: Vec<ParseError> = (0..100).map(|_| chain(2)).collect();
        assert!(again.iter().all(|error| error.to_string() == "Link at 0: Link at 1: at 2: boom"));
    }

    #[test]
    fn parse_error_crosses_threads() {
        fn assert_send_sync<T: Send + Sync + 'static>() {}
        assert_send_sync::<ParseError>();
        assert_send_sync::<Box>();
    }

    #[test]
    fn display_in_uses_line_and_column() {
        let text = "ab\ncd\néf";
        // Byte 8 is 'f' on line 3: 'é' takes two bytes but one column.
        let error = chain_of(&[(Some("File"), 0), (Some("Line"), 3), (None, 8)], Some("boom"));
        assert_eq!(error.display_in(text).to_string(), "File at 1:1: Line at 2:1: at 3:2: boom");
    }

    /// A report with a furthest failure at `furthest` (index, expectations, event
    /// number) and a rejection `rejection` (index, end, event number).
    fn recorded(furthest: Option<(usize, &[Expected], u64)>, rejection: Option<(usize, usize, u64)>) -> Recorded {
        Recorded {
            furthest: furthest.map(|(index, expected, event)| {
                (Furthest { index, expected: expected.to_vec(), found: Found::Char('y') }, event)
            }),
            rejection: rejection
                .map(|(index, end, event)| (Rejection { index, end, message: "bad".to_string() }, event)),
        }
    }

    const X: &[Expected] = &[Expected::Char('x')];
    const XZ: &[Expected] = &[Expected::Char('x'), Expected::Char('z')];

    #[test]
    fn the_candidate_that_got_furthest_leads() {
        struct Case {
            furthest: Option<(usize, &'static [Expected], u64)>,
            rejection: Option<(usize, usize, u64)>,
            innermost: usize,
            want: &'static str,
        }
        let cases = [
            // The furthest failure alone; the chain reaches it or not.
            Case { furthest: Some((5, X, 1)), rejection: None, innermost: 2, want: "at 5: expected 'x', found 'y'" },
            Case {
                furthest: Some((5, X, 1)),
                rejection: None,
                innermost: 5,
                want: "at 5: expected 'x', found 'y' (in A)",
            },
            // A link further than every record leads, with the chain as context.
            Case { furthest: Some((5, X, 1)), rejection: None, innermost: 7, want: "at 7: boom (in A)" },
            Case { furthest: None, rejection: None, innermost: 3, want: "at 3: boom (in A)" },
            // A rejection shows at its start, ranks by its end; a tie goes to the later.
            Case { furthest: Some((5, X, 3)), rejection: Some((1, 5, 4)), innermost: 2, want: "at 1: bad" },
            Case {
                furthest: Some((5, X, 4)),
                rejection: Some((1, 5, 3)),
                innermost: 2,
                want: "at 5: expected 'x', found 'y'",
            },
            Case { furthest: Some((5, X, 9)), rejection: Some((1, 6, 1)), innermost: 2, want: "at 1: bad" },
            Case {
                furthest: Some((5, X, 1)),
                rejection: Some((1, 4, 2)),
                innermost: 2,
                want: "at 5: expected 'x', found 'y'",
            },
            // The rejection that the chain ends in: the chain is its context.
            Case { furthest: None, rejection: Some((1, 3, 1)), innermost: 1, want: "at 1: bad (in A)" },
            Case { furthest: None, rejection: Some((1, 3, 1)), innermost: 4, want: "at 4: boom (in A)" },
        ];
        for case in cases {
            let error = chain_of(&[(Some("A"), 0), (None, case.innermost)], Some("boom"))
                .with_report(recorded(case.furthest, case.rejection));
            let what =
                format!("furthest {:?}, rejection {:?}, innermost {}", case.furthest, case.rejection, case.innermost);
            assert_eq!(error.to_string(), case.want, "{what}");
            assert_eq!(format!("{error:#}"), format!("A at 0: at {}: boom", case.innermost), "{what}: the chain");
        }
    }

    #[test]
    fn the_context_lists_the_names_on_the_chain() {
        const NAMES: [&str; 10] = ["N0", "N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9"];
        struct Case {
            links: Vec<(Option<&'static str>, usize)>,
            expected: &'static [Expected],
            want: &'static str,
        }
        let cases = [
            // Unnamed links are skipped, a name repeated in a row is shown once.
            Case {
                links: vec![(Some("A"), 0), (Some("A"), 0), (None, 1), (Some("B"), 1), (Some("A"), 2), (None, 5)],
                expected: X,
                want: " (in A > B > A)",
            },
            // Only the innermost eight of a long chain.
            Case {
                links: NAMES.iter().map(|&name| (Some(name), 0)).chain([(None, 5)]).collect(),
                expected: X,
                want: " (in ... > N2 > N3 > N4 > N5 > N6 > N7 > N8 > N9)",
            },
            // A rule that started at the failure, where more than its own primitive
            // was expected, is one alternative among others: it is left out.
            Case { links: vec![(Some("A"), 0), (Some("B"), 5), (None, 5)], expected: XZ, want: " (in A)" },
            Case { links: vec![(Some("A"), 0), (Some("B"), 5), (None, 5)], expected: X, want: " (in A > B)" },
            Case { links: vec![(Some("A"), 0), (Some("B"), 3), (None, 5)], expected: XZ, want: " (in A > B)" },
            Case { links: vec![(Some("B"), 5), (None, 5)], expected: XZ, want: "" },
        ];
        for case in cases {
            let error = chain_of(&case.links, Some("boom")).with_report(recorded(Some((5, case.expected, 1)), None));
            let want = format!(
                "{}{}",
                Furthest { index: 5, expected: case.expected.to_vec(), found: Found::Char('y') },
                case.want
            );
            assert_eq!(error.message().to_string(), want, "for links {:?}", case.links);
        }
    }

    #[test]
    fn a_report_shows_line_and_column_and_a_bare_link_says_it_failed() {
        let text = "ab\ncd";
        let error = chain_of(&[(Some("A"), 0), (None, 4)], Some("boom")).with_report(recorded(Some((4, X, 1)), None));
        assert_eq!(error.display_in(text).to_string(), "at 2:2: expected 'x', found 'y' (in A)");
        assert_eq!(format!("{:#}", error.display_in(text)), "A at 1:1: at 2:2: boom");

        let bare = ParseError::new(None, Some("Item"), 3).with_report(recorded(None, None));
        assert_eq!(bare.to_string(), "at 3: failed (in Item)");
    }
}
