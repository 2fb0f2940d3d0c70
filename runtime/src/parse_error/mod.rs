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
//! link: name, position, cause and report; but for errors made to be dropped
//! unread (inside lists and negative lookaheads), which are bare there too. Boxing a `ParseError` or a
//! [`Mismatch`] as a cause moves it into the [`Box`] without allocating.
//!
//! [`Rule::parse`]: crate::Rule::parse
//! [`Rule::parse_prefix`]: crate::Rule::parse_prefix
//!
//! # Where things are
//!
//! | file | what |
//! |---|---|
//! | `cause.rs` | [`Box`], the owner of a cause, with the type-id test that lets it hold a `ParseError` or a [`Mismatch`] as it is |
//! | `word.rs` | the one-word representation: a tagged pointer that is a bare error's position or the pointer to its link, and the functions that read it |
//! | `slots.rs` | the memory of links: a slot allocator with each thread's free slots |
//! | `api.rs` | `ParseError`'s methods: making errors, reading their links, copying them for the cache, the report of a parse |
//! | `display.rs` | how an error shows: `Display`, `Debug`, and the display types [`Lead`], [`Message`], [`Chain`], [`DisplayIn`] |
//!
//! [`Mismatch`]: crate::errors::Mismatch

mod api;
mod cause;
mod display;
mod slots;
mod word;

pub(crate) use cause::type_id_of;
pub use cause::Box;
pub use display::{Chain, DisplayIn, Lead, Message};
pub use word::ParseError;

#[cfg(test)]
mod tests;
