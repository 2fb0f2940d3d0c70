//! The causes that the rules of this crate put into a [`ParseError`].
//!
//! Every value here implements [`std::error::Error`], so it can be boxed with
//! [`Box::new`] and read back from [`ParseError::cause`] with `downcast_ref`.
//!
//! [`ParseError`]: crate::ParseError
//! [`ParseError::cause`]: crate::ParseError::cause
//! [`Box::new`]: crate::Box::new

mod bytes;
mod merge;

use std::error::Error;
use std::fmt;

use bytes::ByteChar;
pub use bytes::ByteLiteral;
pub(crate) use bytes::{as_byte, as_bytes};

/// The cause of a rule's error when none of its alternatives matched.
///
/// Generated rules name it as the cause of the error they would return after their
/// last alternative; it also serves hand-written rules that give up.
///
/// ```
/// use lor_vex::errors::ExhaustedInput;
///
/// assert_eq!(ExhaustedInput.to_string(), "no alternative matched");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct ExhaustedInput;

impl fmt::Display for ExhaustedInput {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("no alternative matched")
    }
}

impl Error for ExhaustedInput {}

/// What a primitive rule was looking for when it failed.
///
/// Displays as the thing itself, so that [`Mismatch`] reads "expected ...":
///
/// ```
/// use lor_vex::errors::Expected;
///
/// assert_eq!(Expected::Literal("let").to_string(), "\"let\"");
/// assert_eq!(Expected::NoCase("select").to_string(), "\"select\" (any case)");
/// assert_eq!(Expected::CharRange('0', '9').to_string(), "'0'..='9'");
/// assert_eq!(Expected::End.to_string(), "end of input");
/// ```
///
/// Rules over bytes (`[u8]` input) name bytes in Rust's literal forms:
///
/// ```
/// use lor_vex::errors::{ByteLiteral, Expected};
///
/// assert_eq!(Expected::Bytes(ByteLiteral::new(b"fn")).to_string(), "b\"fn\"");
/// assert_eq!(Expected::Byte(b'\xff').to_string(), "b'\\xff'");
/// assert_eq!(Expected::ByteRange(b'0', b'9').to_string(), "b'0'..=b'9'");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Expected {
    /// A literal string, shown quoted and escaped.
    Literal(&'static str),
    /// A literal string in any ASCII case ([`nocase`](fn@crate::nocase)), shown
    /// quoted and escaped, then `(any case)`.
    NoCase(&'static str),
    /// One character, shown quoted and escaped.
    Char(char),
    /// A character in the inclusive range from the first to the second.
    CharRange(char, char),
    /// A character of a class, shown as its description (see [`Pred::describe`]).
    ///
    /// [`Pred::describe`]: crate::Pred::describe
    Class(&'static str),
    /// Any character at all (only the end of input fails).
    AnyChar,
    /// A token (or run of tokens) equal to, or in the range of, the rule's value.
    Token,
    /// Any token at all (only the end of input fails).
    AnyToken,
    /// The end of the input.
    End,
    /// A byte string (a run of `u8` tokens), shown as a byte string literal.
    Bytes(ByteLiteral),
    /// One byte, shown as a byte literal.
    Byte(u8),
    /// A byte in the inclusive range from the first to the second.
    ByteRange(u8, u8),
}

// The tracker copies expectations around by the dozen: a byte string is held
// inline, in no more room than a string's reference takes.
const _: () = assert!(std::mem::size_of::<Expected>() <= 24);

impl fmt::Display for Expected {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Expected::Literal(text) => write!(f, "{text:?}"),
            Expected::NoCase(text) => write!(f, "{text:?} (any case)"),
            Expected::Char(c) => write!(f, "{c:?}"),
            Expected::CharRange(start, end) => write!(f, "{start:?}..={end:?}"),
            Expected::Class(what) => f.write_str(what),
            Expected::AnyChar => f.write_str("any character"),
            Expected::Token => f.write_str("a matching token"),
            Expected::AnyToken => f.write_str("any token"),
            Expected::End => f.write_str("end of input"),
            Expected::Bytes(bytes) => write!(f, "{bytes}"),
            Expected::Byte(byte) => write!(f, "{}", ByteChar(*byte)),
            Expected::ByteRange(start, end) => write!(f, "{}..={}", ByteChar(*start), ByteChar(*end)),
        }
    }
}

/// What a primitive rule found instead of what it expected.
///
/// A token is shown as "a token": tokens need not be printable, so this crate
/// cannot show them by itself. The rules of this crate say where the token
/// found is ([`Found::TokenAt`]), and
/// [`ParseError::display_tokens`](crate::ParseError::display_tokens) and
/// [`ParseError::render_tokens`](crate::ParseError::render_tokens) show it
/// with its `Debug`, given the tokens.
///
/// ```
/// use lor_vex::errors::Found;
///
/// assert_eq!(Found::Char('\n').to_string(), "'\\n'");
/// assert_eq!(Found::End.to_string(), "end of input");
/// assert_eq!(Found::TokenAt(3).to_string(), "a token");
/// assert_eq!(Found::Byte(b'a').to_string(), "b'a'");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Found {
    /// A character of text input: for a literal, the first one that differs.
    Char(char),
    /// A token of slice input, without its position (as a hand-written rule may
    /// report it).
    Token,
    /// The token at this position of slice input: for a run of tokens, the
    /// first one that differs.
    TokenAt(usize),
    /// The end of the input.
    End,
    /// A byte of `[u8]` input: for a byte string, the first one that differs.
    Byte(u8),
}

impl fmt::Display for Found {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Found::Char(c) => write!(f, "{c:?}"),
            Found::Byte(byte) => write!(f, "{}", ByteChar(*byte)),
            Found::Token | Found::TokenAt(_) => f.write_str("a token"),
            Found::End => f.write_str("end of input"),
        }
    }
}

/// The cause of a primitive rule's error: the input did not hold what it expected.
///
/// The error's position is where the primitive started; for a literal the found
/// character is the first one that differs from it.
///
/// ```
/// use lor_vex::errors::{Expected, Found, Mismatch};
///
/// let mismatch = Mismatch { expected: Expected::Literal("("), found: Found::Char('x') };
/// assert_eq!(mismatch.to_string(), "expected \"(\", found 'x'");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub struct Mismatch {
    /// What the rule was looking for.
    pub expected: Expected,
    /// What the input held instead.
    pub found: Found,
}

impl fmt::Display for Mismatch {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.write(f, &show_found)
    }
}

impl Mismatch {
    /// Writes the mismatch as its `Display` does, what was found through `show`.
    pub(crate) fn write(&self, f: &mut fmt::Formatter<'_>, show: ShowFound<'_>) -> fmt::Result {
        write_expected(f, std::slice::from_ref(&self.expected), self.found, show)
    }
}

/// How a message shows what was found: [`show_found`], or the token itself
/// when the tokens are known.
pub(crate) type ShowFound<'a> = &'a dyn Fn(Found, &mut fmt::Formatter<'_>) -> fmt::Result;

/// Shows what was found as its `Display` does.
pub(crate) fn show_found(found: Found, f: &mut fmt::Formatter<'_>) -> fmt::Result {
    fmt::Display::fmt(&found, f)
}

/// Writes `expected X, found Y`, or `expected one of X, Y, found Z` for several
/// expectations, the found part through `show`. Of several, what another one
/// takes in is left out and neighbouring ranges are shown as one (see `merge`).
pub(crate) fn write_expected(
    f: &mut fmt::Formatter<'_>,
    expected: &[Expected],
    found: Found,
    show: ShowFound<'_>,
) -> fmt::Result {
    let merged;
    let expected = match expected {
        [_, _, ..] => {
            merged = merge::merged(expected);
            &merged[..]
        }
        one => one,
    };
    match expected {
        [one] => write!(f, "expected {one}")?,
        many => {
            f.write_str("expected one of ")?;
            for (i, expected) in many.iter().enumerate() {
                if i > 0 {
                    f.write_str(", ")?;
                }
                write!(f, "{expected}")?;
            }
        }
    }
    f.write_str(", found ")?;
    show(found, f)
}

impl Error for Mismatch {}

/// The cause of a negative lookahead's error ([`not`]): the rule it guards matched.
///
/// `what` is the guarded rule's name, when it has one.
///
/// ```
/// use lor_vex::errors::Unexpected;
///
/// assert_eq!(Unexpected { what: Some("Keyword") }.to_string(), "unexpected Keyword");
/// assert_eq!(Unexpected { what: None }.to_string(), "unexpected match");
/// ```
///
/// [`not`]: crate::not
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub struct Unexpected {
    /// Name of the rule that matched, if it has one.
    pub what: Option<&'static str>,
}

impl fmt::Display for Unexpected {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.what {
            Some(what) => write!(f, "unexpected {what}"),
            None => f.write_str("unexpected match"),
        }
    }
}

impl Error for Unexpected {}

/// The cause of [`recognize`]'s error when the rule it wraps broke the cursor
/// contract: it succeeded but left the input longer than before, or not at a
/// position that the input type can split at (such as inside a UTF-8 character).
///
/// ```
/// use lor_vex::errors::InconsistentCursor;
///
/// assert!(InconsistentCursor.to_string().starts_with("rule moved the input cursor"));
/// ```
///
/// [`recognize`]: crate::recognize
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct InconsistentCursor;

impl fmt::Display for InconsistentCursor {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("rule moved the input cursor outside the input it was given")
    }
}

impl Error for InconsistentCursor {}

/// The cause of a primitive rule's error when the parse has run out of the stack
/// it may use: the input is nested too deep (see [`Options::stack`]).
///
/// Inside [`Rule::parse`] and [`Rule::parse_prefix`] it is final: once a primitive
/// has failed this way, every primitive fails, so the parse ends at once, and the
/// error it returns is this cause at the position where the stack ran out.
/// Nothing between turns it into a match: a rule that catches the failure (an
/// `opt`, a `not`, a rule of the user's) and lets the recursion go on only has
/// it unwound a little further down, with the same error (a panic that the
/// parse catches and runs no hook for; with `panic = "abort"` it ends the
/// process, as the stack's end would have). When the recursion
/// that ran out of stack consumed nothing for a long way down (256 KiB of
/// stack), the error is [`LeftRecursion`] instead.
///
/// Called outside them (`parse_at` directly), a primitive fails this way at the
/// end of the thread's stack, an ordinary failure that the rules around it may
/// try other alternatives after.
///
/// ```
/// use lor_vex::errors::TooDeep;
///
/// assert_eq!(TooDeep.to_string(), "nesting too deep");
/// ```
///
/// [`Options::stack`]: crate::Options::stack
/// [`Rule::parse`]: crate::Rule::parse
/// [`Rule::parse_prefix`]: crate::Rule::parse_prefix
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct TooDeep;

impl fmt::Display for TooDeep {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("nesting too deep")
    }
}

impl Error for TooDeep {}

/// The cause of the error of a parse that ran out of stack in a recursion that
/// consumed nothing: a rule was entered again at the position where it had
/// started, inside its own attempt, and again, without end (left recursion that
/// `define!` could not prove, such as `Sum -> () = _ Ws, _ Sum, _ '+', _ Term :
/// _ Term;` where `Ws` may match nothing). The error is at that position.
///
/// [`Rule::parse`] and [`Rule::parse_prefix`] return it in place of [`TooDeep`]
/// when the recursion took at least 256 KiB of stack at the position where the
/// stack ran out without any rule consuming input there; a parse that succeeds
/// pays nothing for telling the two apart.
///
/// ```
/// use lor_vex::errors::LeftRecursion;
/// use lor_vex::{opt, NamedRule, ParseError, Rule};
///
/// /// `X = _ opt('x'), _ X`: on input without an 'x', X calls itself at 0.
/// struct X;
/// impl NamedRule for X {
///     fn name(&self) -> Option<&'static str> {
///         Some("X")
///     }
/// }
/// impl<'input> Rule<'input, str> for X {
///     type Output = ();
///     fn parse_at<'cursor, 'this, 'index>(
///         &'this self,
///         input: &'cursor mut &'input str,
///         index: &'index mut usize,
///     ) -> Result<(), ParseError>
///     where
///         'input: 'this,
///     {
///         (opt('x'), X).parse_at(input, index).map(drop)
///     }
/// }
///
/// let err = X.parse("y").unwrap_err();
/// assert!(err.cause().unwrap().is::<LeftRecursion>());
/// assert_eq!(err.to_string(), "at 0: left recursion: a rule was entered again without consuming input");
/// assert_eq!(err.render("y").to_string().lines().next(), Some("1:1: left recursion: a rule was entered again without consuming input"));
/// ```
///
/// [`Rule::parse`]: crate::Rule::parse
/// [`Rule::parse_prefix`]: crate::Rule::parse_prefix
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct LeftRecursion;

impl fmt::Display for LeftRecursion {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("left recursion: a rule was entered again without consuming input")
    }
}

impl Error for LeftRecursion {}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn messages_quote_and_escape_what_they_show() {
        struct Case {
            mismatch: Mismatch,
            want: &'static str,
        }
        let cases = [
            Case {
                mismatch: Mismatch { expected: Expected::Literal("a\"b"), found: Found::End },
                want: r#"expected "a\"b", found end of input"#,
            },
            Case {
                mismatch: Mismatch { expected: Expected::Char('\''), found: Found::Char('\t') },
                want: r#"expected '\'', found '\t'"#,
            },
            Case {
                mismatch: Mismatch { expected: Expected::CharRange('a', 'z'), found: Found::Char('é') },
                want: "expected 'a'..='z', found 'é'",
            },
            Case {
                mismatch: Mismatch { expected: Expected::Class("digit"), found: Found::Char('x') },
                want: "expected digit, found 'x'",
            },
            Case {
                mismatch: Mismatch { expected: Expected::End, found: Found::Token },
                want: "expected end of input, found a token",
            },
            Case {
                mismatch: Mismatch { expected: Expected::AnyToken, found: Found::End },
                want: "expected any token, found end of input",
            },
            Case {
                mismatch: Mismatch { expected: Expected::NoCase("Select\t"), found: Found::TokenAt(4) },
                want: r#"expected "Select\t" (any case), found a token"#,
            },
        ];
        for case in cases {
            assert_eq!(case.mismatch.to_string(), case.want, "for {:?}", case.mismatch);
        }
    }
}
