//! How a [`ParseError`] shows: its `Display` and `Debug`, and the display types
//! [`Lead`], [`Message`], [`Chain`] and [`DisplayIn`].

use std::error::Error;
use std::fmt;

use super::api::is_expectation_cause;
use super::cause::Cause;
use super::ParseError;
use crate::errors::{self, Mismatch, ShowFound};
use crate::line_col::line_col;
use crate::record::{Furthest, Rejection};

impl ParseError {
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
    pub(super) fn write(&self, f: &mut fmt::Formatter<'_>, show: ShowFound<'_>) -> fmt::Result {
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
    pub(super) error: &'a ParseError,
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
    pub(super) next: Option<&'a ParseError>,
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
    pub(super) error: &'a ParseError,
    pub(super) text: &'a str,
}

impl fmt::Display for DisplayIn<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let text = self.text;
        self.error.write(f, &|index, f| write!(f, "{}", line_col(text, index)), &errors::show_found)
    }
}
