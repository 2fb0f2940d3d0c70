//! The runtime of lor-vex: the traits that rules implement, their error type, and
//! the primitive rules and combinators that grammars are built from.
//!
//! # The model
//!
//! A *rule* is a value whose type implements [`Rule<'input, T>`](Rule): it parses a
//! prefix of an input of type `&'input T` and yields an [`Output`](Rule::Output).
//! `T` is `str` for text and `[Tok]` for a slice of tokens; any other type works
//! with rules written for it. A parse moves a *cursor*, the pair of the remaining
//! input (`&mut &'input T`) and its position in the whole input (`&mut usize`: a
//! byte offset in text, an element index in a slice):
//!
//! - on success a rule has advanced the cursor past what it consumed;
//! - on failure it returns a [`ParseError`] and may leave the cursor anywhere; a
//!   caller that goes on after a failure restores the cursor it saved.
//!
//! Every rule also implements [`NamedRule`], whose name labels its errors.
//!
//! The [`define`] macro turns a grammar into rule types that implement both traits:
//! each tries its alternatives in order, parses every element of an alternative
//! through the element's own rule value, and backtracks to its start position when
//! an element fails. Elements are ordinary values of this crate (or of the user's
//! own rule types):
//!
//! | element | matches | yields |
//! |---------|---------|--------|
//! | `"let"` | the literal text | `&'input str` |
//! | [`nocase`]`("let")` | the literal text in any ASCII case | `&'input str` (`&'input [u8]` on bytes) |
//! | `'x'`, `'0'..='9'` | one character, one in the range | `char` |
//! | [`pred`]`(char::is_alphabetic)` | one character that passes the test | `char` |
//! | [`AnyChar`] | any one character | `char` |
//! | [`token`]`(v)`, [`token_if`]`(f)`, `a..=b` | one token equal to `v`, passing `f`, in the range | `&'input Tok` |
//! | [`AnyToken`], `[a, b]`, `&[a, b][..]` | any one token, a run of tokens | `&'input Tok`, `&'input [Tok]` |
//! | [`Eof`] | the end of the input | `()` |
//! | [`position`]`()` | nothing | the current position, `usize` |
//! | [`opt`]`(r)` | `r` or nothing | `Option<_>` |
//! | [`many0`]`(r)`, [`many1`]`(r)`, [`repeat`]`(r, 2..=4)` | `r` repeated | `Vec<_>` |
//! | [`sep_by`]`(r, s)`, [`sep_by1`]`(r, s)` | `r` separated by `s` | `Vec<_>` |
//! | [`not`]`(r)`, [`peek`]`(r)` | lookahead, consuming nothing | `()`, `r`'s output |
//! | [`quiet`]`(r)` | `r`, leaving its failures out of the error report | `r`'s output |
//! | [`map`]`(r, f)`, [`recognize`]`(r)` | `r` | `f` of its output, the consumed input |
//! | [`named`]`("Name", r)` | `r`, reported under a name | `r`'s output |
//! | [`memo`]`(r)` | `r`, parsed once per position of a parse | a clone of `r`'s output |
//! | [`trace`]`("label", r)` | `r`, its attempts written to stderr with the feature `trace` | `r`'s output |
//! | [`spanned`]`(r)` | `r` | `(r's output, start..end)` |
//! | [`choice`]`((a, b, ...))` | the first of them that matches | its output |
//! | [`precedence`]`(atom, levels)` | operands and operators of levels ([`left`], [`right`], [`prefix`], [`postfix`]) | what the folds make of them |
//! | `(a, b, ...)` | each in order | the tuple of outputs |
//! | `&r`, `std::boxed::Box<r>` | `r` | `r`'s output |
//!
//! The documentation of [`define`] is the reference of the grammar language.
//!
//! The combinators take any rule and work on every input type. They keep the cursor
//! contract themselves: an attempt that fails inside a rule that then goes on (the
//! last iteration of a repetition, a separator without an item after it, a
//! lookahead) is undone before the rule returns. A combinator is named after the
//! rule it wraps, except [`not`] and tuples, which have no name; its errors are
//! those of the rule it wraps.
//!
//! Repetition never loops forever: an iteration that succeeds without moving the
//! position is kept, and ends the repetition once the minimum count is reached,
//! since trying again at the same position would match the same way. So
//! `many0(opt('a'))` on `"b"` yields `[None]`.
//!
//! Text rules split the input only after a whole character, so the rest of the
//! input and every `&str` output are valid slices; no rule of this crate panics on
//! a byte position inside a character.
//!
//! # Errors
//!
//! A [`ParseError`] carries a rule name, a position and an optional cause, usually
//! the error of the element that failed; so errors form a chain down to the cause
//! that a primitive reported, one of the values in [`errors`]
//! (`Expr at 3: Term at 5: expected "(", found 'x'`); [`ParseError::innermost`]
//! gives the link nearest the failure.
//!
//! The chain tells the story of the last alternative tried, which is rarely the
//! one that explains the failure. So [`Rule::parse`] and [`Rule::parse_prefix`]
//! track the whole parse: every primitive that fails records what it expected
//! at its position, and the error they return carries the
//! [furthest failure](ParseError::furthest), all that was expected at the
//! furthest position any primitive failed at; a `try_from` mapping that refuses a
//! match counts as a [rejection](ParseError::rejection) at the end of that match.
//! The error's message leads with whichever got further: `at 5: expected one of
//! '0'..='9', ", ", ']', found ';'`. Lookahead does not record, nor does
//! [`quiet`], meant for white space and comments. [`line_col`] and
//! [`ParseError::display_in`] turn byte offsets into line:column, and
//! [`ParseError::render`] makes the report an end user reads: `line:column:
//! message`, the line, and a caret under the column. Token grammars' errors find
//! tokens, which [`ParseError::display_tokens`] and [`ParseError::render_tokens`]
//! show with their `Debug`.
//!
//! ```
//! use lor_vex::{many1, map, opt, recognize, sep_by1, Rule};
//!
//! let number = map(recognize((opt('-'), many1('0'..='9'))), |text: &str| text.parse::<i64>());
//! let list = ('[', sep_by1(&number, ", "), ']');
//!
//! let (_, numbers, _) = list.parse("[1, -20, 3]").unwrap();
//! let numbers: Vec<i64> = numbers.into_iter().map(Result::unwrap).collect();
//! assert_eq!(numbers, [1, -20, 3]);
//!
//! let err = list.parse("[1, 2;").unwrap_err();
//! assert_eq!(err.to_string(), "at 5: expected one of '0'..='9', \", \", ']', found ';'");
//! // The chain alone, in the alternate form, only knows about the last attempt.
//! assert_eq!(format!("{err:#}"), "at 5: expected ']', found ';'");
//! ```
//!
//! # Cost and depth
//!
//! [`Rule::parse`] and [`Rule::parse_prefix`] run a parse in two passes: the
//! first records nothing and makes errors that are one word holding a position
//! (so that the failures a parse expects, such as the end of every repetition and
//! every alternative tried before the one that matches, cost no allocation), and
//! only when it fails does a second, recording pass build the error described
//! above. That pass records from where the first one's lists ended, and in the
//! rare parse whose furthest failure lies behind that (a list inside a
//! lookahead or a quiet rule that got further), it runs once more, recording
//! from the start. On input that does not parse, rules and their mappings
//! therefore run twice, at times three times; [`Options::single_pass`] runs
//! them once. `parse_at` called directly
//! runs one pass that records nothing and builds whole errors, as a single
//! recording pass would but without the furthest failure; inside lists and
//! negative lookaheads, whose errors are dropped unread, errors are bare there
//! as in the first pass.
//!
//! Every primitive checks the stack before it reads, and every combinator before
//! it calls the rule it wraps. Inside `parse` the budget ([`Options::stack`],
//! 64 MiB by default in release) is the cap on the parse's whole stack: where
//! the stack it is called on ends first, the parse runs again on a stack
//! segment of its own (on x86-64 and aarch64, Linux and macOS), and it works on
//! any thread, a 64 KiB one or a coroutine's stack included. Input nested
//! deeper than the budget fails with [`errors::TooDeep`], `at 4096: nesting too
//! deep`, and a recursion that consumes nothing with [`errors::LeftRecursion`],
//! instead of overflowing the stack; the failure ends the whole parse at once,
//! whatever the rules between make of it. For `parse_at` called directly, the
//! limit is the end of the thread's stack and the failure is an ordinary one,
//! which the rules around it may try alternatives after.
//!
//! # Names that generated code uses
//!
//! Generated code reaches this crate only through [`NamedRule`], [`Rule`] with its
//! `Output` and `parse_at`, [`ParseError::new`], [`Box::new`] and
//! [`errors::ExhaustedInput`], and with the feature `trace` through the hidden
//! `__trace_rule`, which runs a rule's body between the lines of its trace (see
//! the reference of [`define`], "Debugging a grammar"). [`Box`] is this crate's
//! own owner of error causes, not the standard box; to import everything else,
//! use [`prelude`]. What generated code needs of the language's prelude
//! (`Option`, `Some`, `None`, `Result`, `Ok`, `Err`, `stringify!`, `str` and
//! `usize`) it names through this crate too, by hidden names (`__Some`, ...).
//! The hidden `__` items are not part of the API: they change whenever what
//! the macros generate changes, in any release, which is why this crate depends
//! on exactly its own version of the macros.
//!
//! [`nocase`]: fn@nocase
//! [`memo`]: fn@memo
//! [`trace`]: fn@trace
//! [`choice`]: fn@choice
//! [`precedence`]: fn@precedence
//! [`line_col`]: fn@line_col

#![warn(missing_docs)]

extern crate self as lor_vex;

mod choice;
mod combinators;
pub mod errors;
mod input;
mod line_col;
mod memo;
mod nocase;
mod parse_error;
mod pass;
mod precedence;
mod record;
mod render;
mod rule;
mod segment;
mod slice;
mod span;
mod stack;
mod state;
mod text;
mod trace;
mod tracker;

// The reference of the grammar language. rustdoc shows it on this re-export and
// `cargo test --doc` runs its examples, named `define (line N)` after the line N
// of this file's attribute plus the line in the Markdown file, minus one.
#[doc = include_str!("docs/define.md")]
pub use lor_vex_macros::define;
pub use lor_vex_macros::NamedRule;

pub use choice::{choice, Choice};
pub use combinators::{
    many0, many1, map, named, not, opt, peek, quiet, recognize, repeat, sep_by, sep_by1, Many, Map, Named, Not, Opt,
    Peek, Quiet, Recognize, SepBy,
};
pub use input::{Eof, Input};
pub use line_col::{line_col, LineCol};
pub use memo::{memo, Memo};
pub use nocase::{nocase, NoCase};
pub use parse_error::{Box, Chain, DisplayIn, Lead, Message, ParseError};
pub use precedence::{
    left, postfix, precedence, prefix, right, FoldResult, Infix, Level, Levels, Postfix, Precedence, Prefix,
};
pub use render::{DisplayTokens, Render};
pub use rule::{NamedRule, Options, Rule};
pub use slice::{token, token_if, AnyToken, Tok, TokenIf};
pub use span::{position, spanned, Position, Spanned};
pub use text::{pred, AnyChar, Pred};
#[doc(hidden)]
pub use trace::__trace_rule;

// The language's prelude as generated code names it: `::lor_vex::__Some(..)`,
// `::lor_vex::__Ok(val) =>`, `::lor_vex::__stringify!(..)`. Written bare, these
// names would be taken from items of the same names that a grammar's module
// imports from the module around it (a `Result` alias, `std::fmt::Result`);
// under `::core` they would not resolve where a rule's tokens carry the spans of
// a crate of edition 2015, whose `::` is the crate's own root. This crate's path
// resolves wherever the rest of generated code does, and is shorter.
#[doc(hidden)]
pub use core::option::Option::{self as __Option, None as __None, Some as __Some};
#[doc(hidden)]
pub use core::primitive::{str as __str, usize as __usize};
#[doc(hidden)]
pub use core::result::Result::{self as __Result, Err as __Err, Ok as __Ok};
#[doc(hidden)]
pub use core::stringify as __stringify;
pub use record::{Furthest, Rejection, MAX_EXPECTED};
pub use trace::{trace, Trace};

/// Everything a grammar or a hand-written rule usually needs, without [`Box`],
/// which would hide the standard box.
///
/// ```
/// use lor_vex::prelude::*;
///
/// let word = recognize(many1(pred(char::is_alphabetic)));
/// assert_eq!(word.parse_prefix("hello world").unwrap().0, "hello");
/// let boxed: Box<i32> = Box::new(1);
/// assert_eq!(*boxed, 1);
/// ```
pub mod prelude {
    pub use crate::errors;
    pub use crate::{
        choice, define, left, line_col, many0, many1, map, memo, named, nocase, not, opt, peek, position, postfix,
        precedence, pred, prefix, quiet, recognize, repeat, right, sep_by, sep_by1, spanned, token, token_if, trace,
        AnyChar, AnyToken, Eof, Input, NamedRule, Options, ParseError, Rule,
    };
}

// The README's example, run with the doc tests.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeExample;
