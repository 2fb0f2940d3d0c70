//! The methods of [`ParseError`]: making errors, reading their links, copying
//! them for the cache, and the report of a parse.

use std::error::Error;
use std::sync::Arc;

use super::cause::{Box, Cause, Held};
use super::display::{Chain, DisplayIn, Lead, Message};
use super::word::{Link, PLACEHOLDER};
use super::ParseError;
use crate::errors::{ExhaustedInput, Expected, Found, LeftRecursion, Mismatch, TooDeep, Unexpected};
use crate::record::{Furthest, Recorded, Rejection};
use crate::{state, tracker};

/// What a tracked parse recorded, and which of its candidates leads the message.
#[derive(Debug, Clone)]
pub(super) struct Report {
    pub(super) furthest: Option<Furthest>,
    pub(super) rejection: Option<Rejection>,
    pub(super) lead: LeadKind,
}

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub(super) enum LeadKind {
    Expected,
    Rejected,
    Link,
}

/// Whether `cause` is one of the causes this crate reports for input that does not
/// match (or a link of the chain), as opposed to a rejection of a match.
pub(super) fn is_expectation_cause(cause: &Cause) -> bool {
    cause.is::<ParseError>()
        || cause.is::<Mismatch>()
        || cause.is::<ExhaustedInput>()
        || cause.is::<Unexpected>()
        || cause.is::<TooDeep>()
        || cause.is::<LeftRecursion>()
}

impl ParseError {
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
    #[cold]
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
        if state::bare() {
            drop(cause);
            return ParseError::bare(index);
        }
        if state::recording() {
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
        if state::dropped() {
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
    /// line:column of `text`, the input that was parsed (see [`line_col`](fn@crate::line_col)).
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
        if state::bare() {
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
        if state::dropped() {
            return ParseError::bare(index);
        }
        ParseError::linked_mismatch(expected, found, index)
    }

    /// The linked error of a primitive, already recorded where it is: a
    /// [`Mismatch`] without a name. Out of line, so that the paths that record
    /// and drop the error keep no registers for it.
    #[inline(never)]
    #[cold]
    pub(crate) fn linked_mismatch(expected: Expected, found: Found, index: usize) -> ParseError {
        let cause = Mismatch { expected, found };
        ParseError::linked_here(|| Link { name: None, index, cause: Some(Box(Held::Mismatch(cause))), report: None })
    }

    /// The error of a primitive that ran out of stack (see [`TooDeep`]).
    #[inline(never)]
    #[cold]
    pub(crate) fn too_deep(index: usize) -> ParseError {
        if state::bare() {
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

    /// The error that a parse returns when it ran out of stack at `index` in a
    /// recursion that consumed nothing there (see [`LeftRecursion`]).
    #[cold]
    pub(crate) fn left_recursion(index: usize) -> ParseError {
        let cause = Box(Held::Other(std::boxed::Box::new(LeftRecursion)));
        ParseError::linked(Link { name: None, index, cause: Some(cause), report: None })
    }

    /// Makes every cause of the chain one that copies share, and returns a copy:
    /// for a cache that hands out the same failure again.
    pub(crate) fn share(&mut self) -> ParseError {
        let mut next = Some(&mut *self);
        while let Some(error) = next.take() {
            let Some(link) = error.existing_link_mut() else {
                break;
            };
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

    pub(super) fn report(&self) -> Option<&Report> {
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
}
