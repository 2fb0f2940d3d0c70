//! [`memo`]: a packrat cache for one rule.
//!
//! Generated code makes an element's rule value anew each time its alternative
//! runs, so a cache inside the value would be lost at once. The cache lives in the
//! pass of [`Rule::parse`] or [`Rule::parse_prefix`] that runs: each pass starts
//! with an empty table, a parse started inside another one gets a table of its
//! own, and the table is dropped, with every output in it, when the pass ends.
//! Outside them (`parse_at` called directly) nothing is cached.
//!
//! An entry is keyed by the rule's type, the input's type, the remaining input
//! (its address and length in units), the position, and whether failures are being
//! recorded (a result found inside lookahead or [`quiet`](crate::quiet) is not
//! one found while recording, which has recorded its failures). Because the
//! rule's type must be zero-sized, every value of it is the same rule.
//!
//! # Why borrowed outputs are sound here
//!
//! The table holds outputs of type `R::Output` with their lifetimes erased, and
//! gives out clones of them. A cached output was made from the remaining input at
//! some address and length, and can only refer to that input or to `'static`
//! data: the rule's type is zero-sized and `'static`, so it holds no references,
//! and a rule only ever gets the remaining input. The table is used only while the
//! remaining input lies inside the input that the pass was started on, which is
//! alive and unchanged for the whole pass, so an input at the same address and of
//! the same length is the same input (over tokens of a type without bytes, two
//! inputs of one length at one address may be different slices, but they hold
//! the same tokens: such a type has one value at most); and the caller who gets
//! the clone holds a reference to that very input, so everything the clone
//! refers to lives as long as the caller's lifetime says.
//!
//! A match is replayed as its length: the cursor moves on as many units. An
//! entry is made only where the rule left exactly the rest of the input it got
//! after those units; a rule that breaks the cursor contract (leaving other
//! input) is run again each time, as without the cache.

use std::any::TypeId;
use std::collections::HashMap;
use std::hash::{BuildHasherDefault, Hasher};
use std::rc::Rc;

use crate::input::Input;
use crate::parse_error::ParseError;
use crate::rule::{NamedRule, Rule};
use crate::state::{self, MEMO_INPUT, MEMO_TABLE};
use crate::{stack, tracker};

/// Matches a rule, caching what it did at each position; made by [`memo`].
///
/// ```
/// use lor_vex::{Memo, Rule};
///
/// lor_vex::define! {
///     grammar Digits<str> {
///         pub Digit -> char = '0'..='9';
///     }
/// }
///
/// let cached: Memo<Digits::Digit> = lor_vex::memo(Digits::Digit);
/// assert_eq!(cached.parse("7").unwrap(), '7');
/// ```
#[derive(Debug, Clone, Copy, Default)]
pub struct Memo<R>(R);

/// A rule that matches, yields and fails as `rule` does, but does the work once
/// per position of a parse: the first time it runs at a position it keeps what
/// `rule` did (its output, or its error, and where the cursor went), and every
/// later time at that position, in the same pass of [`Rule::parse`] or
/// [`Rule::parse_prefix`], it gives a clone of that again without running `rule`.
///
/// Ordered choice with backtracking parses the same rule at the same position
/// again whenever an alternative that began with it fails later on. In
///
/// ```text
/// A = B, 'x' : B, 'y'
/// B = '(', A, ')' : 'a'
/// ```
///
/// each level of parentheses parses `B` twice, so the work doubles with every
/// level: 2^24 parses of `B` at depth 24. With `memo(B)` in both alternatives of
/// `A`, each level parses it once. (The other way out is to restructure the
/// grammar so that the common start is parsed once: `A = B, ('x' : 'y')`, with
/// the choice in a rule of its own.)
///
/// `rule` must be a value of a zero-sized type, such as a rule that `define`
/// generates for a rule without fields, so that every value of the type is the
/// same rule; its type must be `'static`, and its output `Clone`. The cache costs
/// a lookup in a hash table and a clone of the output per call, and memory for
/// every position where the rule ran, until the pass ends: use it for the rules
/// that are parsed again, not everywhere.
///
/// A result taken from the cache is the first one: the failures and the
/// rejections that the rule met the first time are not recorded again. The
/// furthest failure of the parse is the same as without the cache (recording
/// them again would add nothing), but where a rejection ties with a failure or
/// with another rejection, the report may lead with the one it would have chosen
/// had the rule run once. The error of a failure taken from the cache is a copy
/// of the first, link for link; a cause that is not one of this crate's is shared
/// between the copies, and [`Box::into_inner`](crate::Box::into_inner) gives it
/// inside an `Arc`.
///
/// ```
/// use lor_vex::{memo, Rule};
///
/// lor_vex::define! {
///     grammar Nested<str> {
///         pub A -> () = _ lor_vex::memo(B), _ 'x' : _ lor_vex::memo(B), _ 'y';
///         B -> () = _ '(', _ A, _ ')' : _ 'a';
///     }
/// }
///
/// // 40 levels: without the cache, 2^40 parses of B.
/// let text = format!("{}ay{}", "(".repeat(40), ")y".repeat(40));
/// assert!(Nested::A.parse(&text).is_ok());
/// assert!(Nested::A.parse(&text[1..]).is_err());
/// ```
///
/// A rule whose type has fields cannot be cached:
///
/// ```compile_fail,E0080
/// use lor_vex::{memo, Rule};
///
/// let _ = memo("if").parse("if");
/// ```
pub fn memo<R>(rule: R) -> Memo<R> {
    Memo(rule)
}

impl<R: NamedRule> NamedRule for Memo<R> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        self.0.name()
    }
}

impl<'input, T, R> Rule<'input, T> for Memo<R>
where
    T: Input + ?Sized,
    R: Rule<'input, T> + 'static,
    R::Output: Clone,
{
    type Output = R::Output;

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        const {
            assert!(
                std::mem::size_of::<R>() == 0,
                "memo needs a rule of a zero-sized type, such as a rule without fields"
            );
        }
        let Some(key) = Key::of::<R, T>(input, *index) else {
            return self.0.parse_at(input, index);
        };
        if let Some(entry) = lookup(&key) {
            #[cfg(feature = "trace")]
            {
                let (before, start) = (*input, *index);
                let result = entry.replay::<T, R::Output>(input, index);
                crate::trace::memo_hit(self.0.name(), before, start, result.is_ok(), *input, *index);
                return result;
            }
            #[cfg(not(feature = "trace"))]
            return entry.replay::<T, R::Output>(input, index);
        }
        let start = *input;
        // The failure is handed out again, maybe where it is read: it gets its
        // links even where this one is dropped.
        let mut result = {
            let _keeping = keeping_errors();
            stack::guard(*index);
            self.0.parse_at(input, index)
        };
        let entry = match &mut result {
            Ok(output) => {
                let consumed = start.len_units().saturating_sub(input.len_units());
                if !is_rest_of(start, consumed, input) {
                    // A rule that breaks the cursor contract left an input that
                    // is not the rest of its own: replaying its length would not
                    // give it back, so the rule runs again next time.
                    return result;
                }
                Entry::Matched { output: Erased::new(output.clone()), consumed, index: *index, end: tracker::end() }
            }
            Err(err) => Entry::Failed { error: err.share() },
        };
        insert(key, entry);
        result
    }
}

/// Whether `rest` is what is left of `start` after its first `consumed` units:
/// the same place and length.
fn is_rest_of<T: Input + ?Sized>(start: &T, consumed: usize, rest: &T) -> bool {
    match start.split_units(consumed) {
        Some((_, after)) => {
            std::ptr::addr_eq(after as *const T, rest as *const T) && after.len_units() == rest.len_units()
        }
        None => false,
    }
}

/// Errors made until the guard is dropped get their links again, as those of a
/// rule whose failure is cached to be handed out again ([`memo`](fn@crate::memo)).
#[inline]
fn keeping_errors() -> Keeping {
    let was = (state::DROP_STATE.get(), state::DROP_FRAME.get());
    let bare_below = state::BARE_BELOW.get();
    if was.0 == state::DROPPING {
        state::DROP_STATE.set(state::MAY_DROP);
        state::BARE_BELOW.set(0);
    }
    Keeping { was, bare_below }
}

/// Made by [`keeping_errors`]; puts back the state it found when dropped, also
/// while unwinding.
struct Keeping {
    was: (u8, usize),
    /// What [`state::BARE_BELOW`] was: put back as it was, it is at most the
    /// position of the expectations then, which can only have moved on.
    bare_below: usize,
}

impl Drop for Keeping {
    #[inline]
    fn drop(&mut self) {
        state::DROP_STATE.set(self.was.0);
        state::DROP_FRAME.set(self.was.1);
        state::BARE_BELOW.set(self.bare_below);
    }
}

/// What identifies a cached result; see the module documentation.
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
struct Key {
    rule: TypeId,
    input_type: TypeId,
    address: usize,
    len: usize,
    index: usize,
    recording: bool,
}

impl Key {
    /// The key of `R` on `input` at `index`, or `None` when nothing may be cached
    /// there: outside a pass, or on input that is not part of the pass's input.
    #[inline]
    fn of<R: 'static, T: Input + ?Sized>(input: &T, index: usize) -> Option<Key> {
        let (start, end) = MEMO_INPUT.get()?;
        let address = (input as *const T).cast::<u8>() as usize;
        let bytes = std::mem::size_of_val(input);
        if address < start || address.checked_add(bytes)? > end {
            return None;
        }
        Some(Key {
            rule: TypeId::of::<R>(),
            input_type: crate::parse_error::type_id_of::<T>(),
            address,
            // In units, not bytes: inputs of zero-sized tokens all have no
            // bytes, and may lie at the same address whatever their length.
            len: input.len_units(),
            index,
            recording: state::recording(),
        })
    }
}

/// A cached result.
enum Entry {
    Matched {
        output: Erased,
        /// How much input the rule consumed, in units of the input.
        consumed: usize,
        /// The position after the match.
        index: usize,
        /// The end mark after the match (see the tracker).
        end: usize,
    },
    Failed {
        error: ParseError,
    },
}

impl Entry {
    /// Does again what the rule did: moves the cursor and yields a clone of the
    /// output, or returns a copy of the error.
    fn replay<T: Input + ?Sized, O: Clone>(&self, input: &mut &T, index: &mut usize) -> Result<O, ParseError> {
        match self {
            Entry::Matched { output, consumed, index: after, end } => {
                // SAFETY: the entry's key has the type of the rule and of the input,
                // which fix the output's type but for lifetimes; its output refers
                // only to this same input, alive for the caller's `'input` (see the
                // module documentation).
                let output = unsafe { output.get::<O>() }.clone();
                let (_, rest) = input.split_units(*consumed).expect("the cached match fits the same input");
                *input = rest;
                *index = *after;
                tracker::moved_to(*end);
                Ok(output)
            }
            Entry::Failed { error } => Err(error.copy()),
        }
    }
}

/// An output in the table, its type and lifetimes erased.
struct Erased {
    value: *mut (),
    drop: unsafe fn(*mut ()),
}

impl Erased {
    fn new<O>(output: O) -> Erased {
        unsafe fn drop_boxed<O>(value: *mut ()) {
            // SAFETY: made by `Erased::new::<O>` and dropped once.
            drop(unsafe { std::boxed::Box::from_raw(value.cast::<O>()) });
        }
        Erased { value: std::boxed::Box::into_raw(std::boxed::Box::new(output)).cast(), drop: drop_boxed::<O> }
    }

    /// The output.
    ///
    /// # Safety
    ///
    /// `O` must be the type it was made with, but for lifetimes that the data it
    /// refers to outlives.
    unsafe fn get<O>(&self) -> &O {
        // SAFETY: as the caller promises.
        unsafe { &*self.value.cast::<O>() }
    }
}

impl Drop for Erased {
    fn drop(&mut self) {
        // SAFETY: `value` is the box that `new` made, with its own drop function.
        unsafe { (self.drop)(self.value) }
    }
}

/// A hasher for keys that are already well spread: a multiply and a rotate per
/// word.
#[derive(Default)]
struct WordHasher(u64);

impl Hasher for WordHasher {
    fn finish(&self) -> u64 {
        self.0
    }

    fn write(&mut self, bytes: &[u8]) {
        for chunk in bytes.chunks(8) {
            let mut word = [0u8; 8];
            word[..chunk.len()].copy_from_slice(chunk);
            self.write_u64(u64::from_le_bytes(word));
        }
    }

    fn write_u64(&mut self, word: u64) {
        self.0 = (self.0.rotate_left(5) ^ word).wrapping_mul(0x51_7c_c1_b7_27_22_0a_95);
    }

    fn write_usize(&mut self, word: usize) {
        self.write_u64(word as u64);
    }
}

type Table = HashMap<Key, Rc<Entry>, BuildHasherDefault<WordHasher>>;

fn lookup(key: &Key) -> Option<Rc<Entry>> {
    let table = MEMO_TABLE.get().cast::<Table>();
    if table.is_null() {
        return None;
    }
    // SAFETY: the table belongs to the current pass, which is alive; no reference
    // into it is kept while a rule runs, and the entry is shared out of it.
    unsafe { (*table).get(key).cloned() }
}

fn insert(key: Key, entry: Entry) {
    let mut table = MEMO_TABLE.get().cast::<Table>();
    if table.is_null() {
        table = std::boxed::Box::into_raw(std::boxed::Box::<Table>::default());
        MEMO_TABLE.set(table.cast());
    }
    // SAFETY: as in `lookup`. A rule that ran in between may have cached the same
    // key (it parsed this rule here itself); the entries are the same.
    unsafe { (*table).insert(key, Rc::new(entry)) };
}

/// The cache of the enclosing pass, put back by [`leave`].
pub(crate) struct Saved {
    input: Option<(usize, usize)>,
    table: *mut Table,
}

/// Starts the cache of a pass over `input`.
pub(crate) fn enter<T: ?Sized>(input: &T) -> Saved {
    let start = (input as *const T).cast::<u8>() as usize;
    let range = (start, start.saturating_add(std::mem::size_of_val(input)));
    Saved { input: MEMO_INPUT.replace(Some(range)), table: MEMO_TABLE.replace(std::ptr::null_mut()).cast() }
}

/// Ends the cache of a pass: drops its table and puts back the enclosing one.
pub(crate) fn leave(saved: &Saved) {
    MEMO_INPUT.set(saved.input);
    let table = MEMO_TABLE.replace(saved.table.cast()).cast::<Table>();
    if !table.is_null() {
        // SAFETY: the pass's own table, made by `insert`, dropped once here; the
        // enclosing table is back in place first, so outputs whose drop parses
        // find the state they expect.
        drop(unsafe { std::boxed::Box::from_raw(table) });
    }
}
