//! The trace of a parse: with the cargo feature `trace`, every rule that
//! [`define`](crate::define) generates, and every [`trace`] combinator, writes a
//! line to stderr when an attempt starts and one when it ends, indented by how
//! many traced attempts are open around it. The format is described in the
//! reference of the grammar language (its section on debugging).
//!
//! Without the feature nothing here runs: [`trace`] is a plain call of its rule,
//! generated rules do not call [`__trace_rule`], and the hooks that passes and
//! the cache call are compiled out.
//!
//! The state is per thread: the depth of open attempts, the count of lines the
//! current parse has written against the event limit, whether lines are muted
//! (the recording pass that follows a failed first pass tries the same attempts
//! again), and, while a pass of [`Rule::parse`] runs over
//! text, where that text's lines start, so that positions are written as
//! `line:column`. Each line is written whole, in one call, straight to the
//! process's stderr; once a write fails (a closed pipe), the trace stops for the
//! rest of the process, quietly, and parses go on as if it were off.

use std::any::TypeId;
use std::fmt::{self, Write as _};
use std::io::Write as _;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::OnceLock;

use crate::parse_error::{type_id_of, ParseError};
use crate::rule::{NamedRule, Rule};
use crate::state::{Lines, TraceState, TRACE};

/// The word every line of a trace starts with.
pub const TAG: &str = "lor-vex-trace";

/// The environment variable that limits the depth of a trace: attempts nested
/// deeper than this many traced attempts are not shown.
pub const DEPTH_VAR: &str = "LOR_VEX_TRACE_DEPTH";

/// The environment variable that limits the length of a trace: a parse shows at
/// most this many events, then one line saying that it stopped.
pub const EVENTS_VAR: &str = "LOR_VEX_TRACE_EVENTS";

/// Traces one rule: with the cargo feature `trace`, each attempt of `rule` writes
/// a line to stderr when it starts and one when it ends, labelled `label`, as the
/// rules that `define` generates do; without the feature it is `rule` itself, a
/// plain call. It parses, fails and is named as `rule` is, so its errors are
/// `rule`'s.
///
/// Use it for a rule written by hand, or, with the feature on, to see the
/// attempts of one element that is no rule of a grammar:
///
/// ```
/// use lor_vex::{many1, recognize, trace, Rule};
///
/// let number = trace("number", recognize(many1('0'..='9')));
/// let pair = (&number, ',', &number);
/// assert_eq!(pair.parse("12,345").unwrap(), ("12", ',', "345"));
/// // The same errors as the untraced rule.
/// let err = pair.parse("12,x").unwrap_err();
/// assert_eq!(err.to_string(), "at 3: expected '0'..='9', found 'x'");
/// ```
///
/// With the feature, that first parse writes:
///
/// ```text
/// lor-vex-trace enter number 1:1
/// lor-vex-trace match number 1:1..1:3
/// lor-vex-trace enter number 1:4
/// lor-vex-trace match number 1:4..1:7
/// ```
pub fn trace<R>(label: &'static str, rule: R) -> Trace<R> {
    Trace { label, rule }
}

/// A rule whose attempts are traced under a label; made by [`trace`].
///
/// ```
/// use lor_vex::{trace, NamedRule, Trace};
///
/// let digit: Trace<std::ops::RangeInclusive<char>> = trace("digit", '0'..='9');
/// // The name is the rule's own: the label is for the trace only.
/// assert_eq!(digit.name(), None);
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Trace<R> {
    label: &'static str,
    rule: R,
}

impl<R> Trace<R> {
    /// The label of the rule's lines in a trace.
    ///
    /// ```
    /// assert_eq!(lor_vex::trace("digit", '0'..='9').label(), "digit");
    /// ```
    pub fn label(&self) -> &'static str {
        self.label
    }
}

impl<R: NamedRule> NamedRule for Trace<R> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        self.rule.name()
    }
}

impl<'input, T: ?Sized, R: Rule<'input, T>> Rule<'input, T> for Trace<R> {
    type Output = R::Output;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
    {
        #[cfg(feature = "trace")]
        return traced(Some(self.label), input, index, |input, index| self.rule.parse_at(input, index));
        #[cfg(not(feature = "trace"))]
        self.rule.parse_at(input, index)
    }

    #[inline]
    fn skip_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        #[cfg(feature = "trace")]
        return traced(Some(self.label), input, index, |input, index| self.rule.skip_at(input, index));
        #[cfg(not(feature = "trace"))]
        self.rule.skip_at(input, index)
    }

    #[inline]
    fn run_at(
        &self,
        input: &'input T,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<Self::Output>>,
    ) -> Option<(usize, &'input T, usize)> {
        // Traced, a repetition parses every match through `parse_at`, so that
        // each one is an attempt of its own in the trace.
        #[cfg(feature = "trace")]
        {
            let _ = (input, index, min, max, outputs);
            None
        }
        #[cfg(not(feature = "trace"))]
        self.rule.run_at(input, index, min, max, outputs)
    }
}

/// What the rules that `define` generates with the `trace` feature run their
/// body through: `body` is the rule's own `parse_at`, run between the lines of
/// the attempt. Not meant to be called by hand; [`trace`] does the same for any
/// rule.
#[doc(hidden)]
#[inline]
pub fn __trace_rule<'input, T, R, O, F>(
    rule: &R,
    input: &mut &'input T,
    index: &mut usize,
    body: F,
) -> Result<O, ParseError>
where
    T: ?Sized,
    R: NamedRule + ?Sized,
    F: FnOnce(&mut &'input T, &mut usize) -> Result<O, ParseError>,
{
    traced(rule.name(), input, index, body)
}

/// Runs `body` as one traced attempt named `name` at the cursor.
pub(crate) fn traced<'input, T: ?Sized, O>(
    name: Option<&'static str>,
    input: &mut &'input T,
    index: &mut usize,
    body: impl FnOnce(&mut &'input T, &mut usize) -> Result<O, ParseError>,
) -> Result<O, ParseError> {
    let attempt = Attempt::enter(name, *input, *index);
    let result = body(input, index);
    attempt.exit(result.is_ok(), *input, *index);
    result
}

/// The limits of a trace, from [`DEPTH_VAR`] and [`EVENTS_VAR`]; `usize::MAX`
/// where there is none.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub(crate) struct Limits {
    /// Events at this depth or deeper are not shown.
    pub(crate) depth: usize,
    /// A parse shows at most this many events.
    pub(crate) events: usize,
}

impl Limits {
    #[cfg(test)]
    pub(crate) const NONE: Limits = Limits { depth: usize::MAX, events: usize::MAX };

    /// The limits that the values of the two variables give (`None`: not set),
    /// and a warning for each value that is not a number, which then sets no
    /// limit.
    pub(crate) fn parse(depth: Option<&str>, events: Option<&str>) -> (Limits, Vec<String>) {
        let mut warnings = Vec::new();
        let mut read = |var: &str, value: Option<&str>| match value.map(str::trim) {
            None | Some("") => usize::MAX,
            Some(text) => text.parse::<usize>().unwrap_or_else(|_| {
                warnings.push(format!("{TAG} warning: {var}={text:?} is not a number; it sets no limit\n"));
                usize::MAX
            }),
        };
        let limits = Limits { depth: read(DEPTH_VAR, depth), events: read(EVENTS_VAR, events) };
        (limits, warnings)
    }
}

/// The limits of this process, read from the environment once; a value that is
/// not a number is reported once, on the first line of the first trace.
fn limits() -> Limits {
    #[cfg(test)]
    if let Some(limits) = testing::LIMITS.get() {
        return limits;
    }
    static LIMITS: OnceLock<Limits> = OnceLock::new();
    *LIMITS.get_or_init(|| {
        let var = |name: &str| std::env::var_os(name).map(|value| value.to_string_lossy().into_owned());
        let (limits, warnings) = Limits::parse(var(DEPTH_VAR).as_deref(), var(EVENTS_VAR).as_deref());
        for warning in warnings {
            write_line(&warning);
        }
        limits
    })
}

impl Lines {
    #[cfg(any(feature = "trace", test))]
    pub(crate) fn new(text: &str) -> Lines {
        let mut line_starts = vec![0];
        let mut continuations = Vec::new();
        for (offset, &byte) in text.as_bytes().iter().enumerate() {
            if byte == b'\n' {
                line_starts.push(offset + 1);
            } else if byte & 0xC0 == 0x80 {
                continuations.push(offset);
            }
        }
        Lines { start: text.as_ptr() as usize, len: text.len(), line_starts, continuations }
    }

    /// The line and the column of byte offset `index`, both from 1; past the
    /// end counts as the end, inside a character as its start.
    pub(crate) fn line_col(&self, index: usize) -> (usize, usize) {
        let mut index = index.min(self.len);
        while self.continuations.binary_search(&index).is_ok() {
            index -= 1;
        }
        let line = self.line_starts.partition_point(|&start| start <= index);
        let line_start = self.line_starts[line - 1];
        let wide = self.continuations.partition_point(|&at| at < index)
            - self.continuations.partition_point(|&at| at < line_start);
        (line, index - line_start - wide + 1)
    }

    /// Whether `input`, at position `index`, is the rest of this text from
    /// that position.
    fn holds<T: ?Sized>(&self, input: &T, index: usize) -> bool {
        let address = (input as *const T).cast::<u8>() as usize;
        type_id_of::<T>() == TypeId::of::<str>() && address.wrapping_sub(self.start) == index && index <= self.len
    }
}

/// A position as a trace writes it: `line:column` in text whose lines are known,
/// else the index.
enum Position {
    LineCol(usize, usize),
    Index(usize),
}

impl fmt::Display for Position {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Position::LineCol(line, column) => write!(f, "{line}:{column}"),
            Position::Index(index) => write!(f, "{index}"),
        }
    }
}

impl TraceState {
    /// The position `index`, in the pass's text when `text` says it lies there.
    fn position(&self, text: bool, index: usize) -> Position {
        match &self.lines {
            Some(lines) if text => {
                let (line, column) = lines.line_col(index);
                Position::LineCol(line, column)
            }
            _ => Position::Index(index),
        }
    }

    /// Counts an event at `depth` and says whether its line is shown: not when
    /// the trace is muted, the event lies deeper than the depth limit, or the
    /// parse has shown as many as the event limit allows (the first event past
    /// it writes the line that says so).
    fn shows(&mut self, depth: usize) -> bool {
        self.seen += 1;
        let limits = limits();
        if self.muted || self.stopped || depth >= limits.depth {
            return false;
        }
        if self.shown >= limits.events {
            self.stopped = true;
            if limits.events > 0 {
                self.buffer.clear();
                let _ = writeln!(self.buffer, "{TAG} stop: {} events shown, the limit of {EVENTS_VAR}", limits.events);
                write_line(&self.buffer);
            }
            return false;
        }
        self.shown += 1;
        true
    }

    /// Writes the line of an event: the tag, the indentation of `depth`, the
    /// event's word, the rule's name, where the attempt started and, for a
    /// match, where it ended.
    fn write(&mut self, depth: usize, word: &str, name: Option<&'static str>, start: Position, end: Option<Position>) {
        self.buffer.clear();
        self.buffer.push_str(TAG);
        self.buffer.push(' ');
        // By hand: a formatting width has a limit, and input may nest deeper.
        self.buffer.extend(std::iter::repeat_n(' ', 2 * depth));
        let _ = write!(self.buffer, "{word} {} {start}", name.unwrap_or("-"));
        if let Some(end) = end {
            let _ = write!(self.buffer, "..{end}");
        }
        self.buffer.push('\n');
        write_line(&self.buffer);
    }

    /// An event of an attempt that started at `start`: `end` is where a match
    /// ended. `text` says whether both lie in the pass's text.
    fn event(
        &mut self,
        depth: usize,
        word: &str,
        name: Option<&'static str>,
        text: bool,
        start: usize,
        end: Option<usize>,
    ) {
        if self.shows(depth) {
            let start = self.position(text, start);
            let end = end.map(|end| self.position(text, end));
            self.write(depth, word, name, start, end);
        }
    }
}

/// Set once stderr refused a line of the trace: nothing more is written, by any
/// thread.
static UNWRITABLE: AtomicBool = AtomicBool::new(false);

/// Writes one whole line of the trace, unless stderr has refused one before. A
/// failed write is not an error of the parse: `eprint!` would panic inside it
/// (`2>&1 | head` once `head` is gone), where a trace that cannot be written
/// only stops.
fn write_line(line: &str) {
    #[cfg(test)]
    if testing::captured(line) {
        return;
    }
    if UNWRITABLE.load(Ordering::Relaxed) {
        return;
    }
    if std::io::stderr().lock().write_all(line.as_bytes()).is_err() {
        UNWRITABLE.store(true, Ordering::Relaxed);
    }
}

/// One traced attempt, open from [`Attempt::enter`] to [`Attempt::exit`]; if
/// its rule panics instead, dropping it closes it without a line.
struct Attempt {
    name: Option<&'static str>,
    start: usize,
    /// Whether the start lies in the pass's text.
    text: bool,
    depth: usize,
}

impl Attempt {
    fn enter<T: ?Sized>(name: Option<&'static str>, input: &T, index: usize) -> Attempt {
        TRACE.with_borrow_mut(|state| {
            let text = state.lines.as_ref().is_some_and(|lines| lines.holds(input, index));
            let depth = state.depth;
            if depth == 0 && state.passes == 0 {
                // An attempt outside any pass (`parse_at` called directly) is a
                // parse of its own for the event limit.
                state.shown = 0;
                state.stopped = false;
            }
            state.event(depth, "enter", name, text, index, None);
            state.depth += 1;
            Attempt { name, start: index, text, depth }
        })
    }

    fn exit<T: ?Sized>(self, matched: bool, input: &T, index: usize) {
        let attempt = std::mem::ManuallyDrop::new(self);
        TRACE.with_borrow_mut(|state| {
            state.depth = attempt.depth;
            // A match that ends outside the text (a rule that broke the cursor
            // contract) is written with indices.
            let text = attempt.text && (!matched || state.lines.as_ref().is_some_and(|l| l.holds(input, index)));
            let (word, end) = if matched { ("match", Some(index)) } else { ("fail", None) };
            state.event(attempt.depth, word, attempt.name, text, attempt.start, end);
        });
    }
}

impl Drop for Attempt {
    fn drop(&mut self) {
        let depth = self.depth;
        // Unwinding: the state may be gone already when the thread ends.
        let _ = TRACE.try_with(|state| {
            if let Ok(mut state) = state.try_borrow_mut() {
                state.depth = depth;
            }
        });
    }
}

/// The trace state of the enclosing pass, put back by [`leave_pass`].
#[cfg(any(feature = "trace", test))]
pub(crate) struct Saved {
    lines: Option<Lines>,
}

/// Starts a pass over `input` (called by the passes of `Rule::parse`): the
/// first of a parse starts its count against the event limit, and the lines of
/// a text are found when the pass may show anything.
#[cfg(any(feature = "trace", test))]
pub(crate) fn enter_pass<T: ?Sized>(input: &T) -> Saved {
    TRACE.with_borrow_mut(|state| {
        if state.passes == 0 {
            state.shown = 0;
            state.stopped = false;
        }
        state.passes += 1;
        let shows = !state.muted && !state.stopped && state.depth < limits().depth && limits().events > 0;
        let lines = if shows && type_id_of::<T>() == TypeId::of::<str>() {
            // SAFETY: `T` is `str` (lifetimes take no part in a type's identity,
            // and `str` has none), so the reference is a `&str`.
            let text: &str = unsafe { std::mem::transmute_copy::<&T, &str>(&input) };
            Some(Lines::new(text))
        } else {
            None
        };
        Saved { lines: std::mem::replace(&mut state.lines, lines) }
    })
}

/// Ends a pass: puts back the state of the enclosing one.
#[cfg(any(feature = "trace", test))]
pub(crate) fn leave_pass(saved: &mut Saved) {
    let lines = saved.lines.take();
    let _ = TRACE.try_with(|state| {
        if let Ok(mut state) = state.try_borrow_mut() {
            state.passes -= 1;
            state.lines = lines;
        }
    });
}

/// How many events this thread has seen: compared before and after a first pass
/// to know whether it traced anything.
#[cfg(feature = "trace")]
pub(crate) fn seen() -> u64 {
    TRACE.with_borrow(|state| state.seen)
}

/// Mutes the trace until the guard is dropped, for the recording pass that runs
/// after a failed first pass; that pass tries the same attempts again. When the
/// first pass traced anything since `seen_before` (see [`seen`]), a line says
/// that the rule `name` runs again from position 0, untraced.
#[cfg(feature = "trace")]
pub(crate) fn rerun<T: ?Sized>(name: Option<&'static str>, seen_before: u64) -> Muted {
    TRACE.with_borrow_mut(|state| {
        let depth = state.depth;
        if state.seen != seen_before && state.shows(depth) {
            // The text's lines went with the first pass; position 0 needs none.
            let text = type_id_of::<T>() == TypeId::of::<str>();
            let start = if text { Position::LineCol(1, 1) } else { Position::Index(0) };
            state.write(depth, "rerun", name, start, None);
        }
        Muted { was: std::mem::replace(&mut state.muted, true) }
    })
}

/// The trace muted until it is dropped; made by [`rerun`].
#[cfg(feature = "trace")]
pub(crate) struct Muted {
    was: bool,
}

#[cfg(feature = "trace")]
impl Drop for Muted {
    fn drop(&mut self) {
        let was = self.was;
        let _ = TRACE.try_with(|state| {
            if let Ok(mut state) = state.try_borrow_mut() {
                state.muted = was;
            }
        });
    }
}

/// A result of [`memo`](crate::memo) taken from its cache: one line at the
/// current depth for the attempt that did not run again. `before` is the input
/// at `start`, `input` and `index` the cursor after the replay.
#[cfg(feature = "trace")]
pub(crate) fn memo_hit<T: ?Sized>(
    name: Option<&'static str>,
    before: &T,
    start: usize,
    matched: bool,
    input: &T,
    index: usize,
) {
    TRACE.with_borrow_mut(|state| {
        let holds = |at: &T, position: usize| state.lines.as_ref().is_some_and(|l| l.holds(at, position));
        let text = holds(before, start) && (!matched || holds(input, index));
        let (word, end) = if matched { ("memo-match", Some(index)) } else { ("memo-fail", None) };
        let depth = state.depth;
        state.event(depth, word, name, text, start, end);
    });
}

/// What the tests of the trace use: its lines written into a string instead of
/// stderr, and limits set per thread.
#[cfg(test)]
pub(crate) mod testing {
    use std::cell::{Cell, RefCell};

    use super::Limits;

    thread_local! {
        pub(super) static LIMITS: Cell<Option<Limits>> = const { Cell::new(None) };
        static CAPTURE: RefCell<Option<String>> = const { RefCell::new(None) };
    }

    /// Takes `line` into the capture when one is open on this thread.
    pub(super) fn captured(line: &str) -> bool {
        CAPTURE.with_borrow_mut(|capture| match capture {
            Some(text) => {
                text.push_str(line);
                true
            }
            None => false,
        })
    }

    /// Runs `f` with `limits` on this thread and returns the lines it traced.
    pub(crate) fn capture(limits: Limits, f: impl FnOnce()) -> String {
        struct Reset;
        impl Drop for Reset {
            fn drop(&mut self) {
                LIMITS.set(None);
                CAPTURE.set(None);
            }
        }
        let _reset = Reset;
        LIMITS.set(Some(limits));
        CAPTURE.set(Some(String::new()));
        f();
        CAPTURE.take().unwrap_or_default()
    }
}

#[cfg(test)]
mod tests {
    use super::testing::capture;
    use super::*;
    use crate::{line_col, many1, recognize};

    #[test]
    fn lines_give_the_line_and_column_of_every_offset() {
        // Every offset of every text, inside characters and past the end too,
        // against the plain scan of `line_col`.
        let texts = ["", "a", "ab\ncd", "\n\n", "é\nxé€y\r\n🦀z", "x\n", "€€€"];
        for text in texts {
            let lines = Lines::new(text);
            for index in 0..=text.len() + 2 {
                let want = line_col(text, index);
                assert_eq!(lines.line_col(index), (want.line, want.column), "{text:?} at {index}");
            }
        }
    }

    #[test]
    fn limits_come_from_numbers_and_warn_about_anything_else() {
        struct Case {
            depth: Option<&'static str>,
            events: Option<&'static str>,
            want: Limits,
            warnings: &'static [&'static str],
        }
        let cases = [
            Case { depth: None, events: None, want: Limits::NONE, warnings: &[] },
            Case { depth: Some("3"), events: Some(" 1000 "), want: Limits { depth: 3, events: 1000 }, warnings: &[] },
            Case { depth: Some(""), events: Some("0"), want: Limits { depth: usize::MAX, events: 0 }, warnings: &[] },
            Case {
                depth: Some("deep"),
                events: Some("-1"),
                want: Limits::NONE,
                warnings: &[
                    "lor-vex-trace warning: LOR_VEX_TRACE_DEPTH=\"deep\" is not a number; it sets no limit\n",
                    "lor-vex-trace warning: LOR_VEX_TRACE_EVENTS=\"-1\" is not a number; it sets no limit\n",
                ],
            },
        ];
        for case in cases {
            let (limits, warnings) = Limits::parse(case.depth, case.events);
            assert_eq!(limits, case.want, "{:?} {:?}", case.depth, case.events);
            assert_eq!(warnings, case.warnings, "{:?} {:?}", case.depth, case.events);
        }
    }

    /// A traced attempt of `rule` at `*index`, as the combinator makes it with
    /// the feature on (the combinator itself is tested in `traced_parses`).
    fn attempt<'input, R: Rule<'input, str>>(
        label: &'static str,
        rule: &R,
        input: &mut &'input str,
        index: &mut usize,
    ) -> Result<R::Output, ParseError> {
        traced(Some(label), input, index, |input, index| rule.parse_at(input, index))
    }

    #[test]
    fn attempts_nest_and_show_positions_in_the_text_of_their_pass() {
        let text = "ab\ncd!";
        let digits = recognize(many1('a'..='z'));
        let run = |input: &mut &'static str, index: &mut usize| {
            traced(Some("pair"), input, index, |input, index| {
                attempt("word", &digits, input, index)?;
                attempt("newline", &'\n', input, index)?;
                attempt("word", &digits, input, index)?;
                attempt("word", &digits, input, index)
            })
        };
        // Outside a pass, positions are indices.
        let outside = capture(Limits::NONE, || {
            let (mut input, mut index) = (text, 0);
            assert!(run(&mut input, &mut index).is_err());
        });
        assert_eq!(
            outside,
            "lor-vex-trace enter pair 0\n\
             lor-vex-trace   enter word 0\n\
             lor-vex-trace   match word 0..2\n\
             lor-vex-trace   enter newline 2\n\
             lor-vex-trace   match newline 2..3\n\
             lor-vex-trace   enter word 3\n\
             lor-vex-trace   match word 3..5\n\
             lor-vex-trace   enter word 5\n\
             lor-vex-trace   fail word 5\n\
             lor-vex-trace fail pair 0\n"
        );
        // In a pass over the text, lines and columns; a pass over other text
        // nested inside has its own, and the outer one's are back after it.
        let inside = capture(Limits::NONE, || {
            let mut outer = enter_pass(text);
            let (mut input, mut index) = (text, 0);
            attempt("word", &digits, &mut input, &mut index).unwrap();
            let inner_text = String::from("\nxy");
            let mut inner = enter_pass(inner_text.as_str());
            let (mut inner_input, mut inner_index) = (&inner_text[1..], 1);
            attempt("inner", &digits, &mut inner_input, &mut inner_index).unwrap();
            // The outer text's rest is not the inner pass's.
            attempt("outer", &'\n', &mut input, &mut index).unwrap();
            leave_pass(&mut inner);
            attempt("word", &digits, &mut input, &mut index).unwrap();
            leave_pass(&mut outer);
        });
        assert_eq!(
            inside,
            "lor-vex-trace enter word 1:1\n\
             lor-vex-trace match word 1:1..1:3\n\
             lor-vex-trace enter inner 2:1\n\
             lor-vex-trace match inner 2:1..2:3\n\
             lor-vex-trace enter outer 2\n\
             lor-vex-trace match outer 2..3\n\
             lor-vex-trace enter word 2:1\n\
             lor-vex-trace match word 2:1..2:3\n"
        );
    }

    #[test]
    fn a_panic_in_an_attempt_leaves_no_depth_behind() {
        let boom = |_: &mut &str, _: &mut usize| -> Result<(), ParseError> { panic!("boom") };
        let lines = capture(Limits::NONE, || {
            let (mut input, mut index) = ("x", 0);
            let outer = std::panic::catch_unwind(std::panic::AssertUnwindSafe(|| {
                traced(Some("outer"), &mut input, &mut index, |input, index| traced(Some("boom"), input, index, boom))
            }));
            assert!(outer.is_err());
            attempt("after", &'x', &mut input, &mut index).unwrap();
        });
        assert_eq!(
            lines,
            "lor-vex-trace enter outer 0\n\
             lor-vex-trace   enter boom 0\n\
             lor-vex-trace enter after 0\n\
             lor-vex-trace match after 0..1\n"
        );
    }

    #[test]
    fn limits_hide_deep_attempts_and_stop_long_traces() {
        // Three attempts of `x` inside one of `outer`, twice (two parses outside
        // passes: each counts against the event limit on its own).
        let run = || {
            for _ in 0..2 {
                let (mut input, mut index) = ("xxx", 0);
                traced(Some("outer"), &mut input, &mut index, |input, index| {
                    for _ in 0..3 {
                        attempt("x", &'x', input, index)?;
                    }
                    Ok(())
                })
                .unwrap();
            }
        };
        struct Case {
            limits: Limits,
            want: &'static str,
        }
        let cases = [
            Case {
                limits: Limits { depth: 1, events: usize::MAX },
                want: "lor-vex-trace enter outer 0\n\
                       lor-vex-trace match outer 0..3\n\
                       lor-vex-trace enter outer 0\n\
                       lor-vex-trace match outer 0..3\n",
            },
            Case {
                limits: Limits { depth: usize::MAX, events: 3 },
                want: "lor-vex-trace enter outer 0\n\
                       lor-vex-trace   enter x 0\n\
                       lor-vex-trace   match x 0..1\n\
                       lor-vex-trace stop: 3 events shown, the limit of LOR_VEX_TRACE_EVENTS\n\
                       lor-vex-trace enter outer 0\n\
                       lor-vex-trace   enter x 0\n\
                       lor-vex-trace   match x 0..1\n\
                       lor-vex-trace stop: 3 events shown, the limit of LOR_VEX_TRACE_EVENTS\n",
            },
            Case { limits: Limits { depth: 0, events: usize::MAX }, want: "" },
            Case { limits: Limits { depth: usize::MAX, events: 0 }, want: "" },
        ];
        for case in cases {
            assert_eq!(capture(case.limits, run), case.want, "{:?}", case.limits);
        }
    }

    #[test]
    fn indentation_is_as_deep_as_the_nesting() {
        // Deeper than a formatting width may be.
        let lines = capture(Limits::NONE, || {
            TRACE.with_borrow_mut(|state| state.write(40_000, "enter", Some("deep"), Position::Index(7), None));
        });
        assert_eq!(lines, format!("lor-vex-trace {}enter deep 7\n", " ".repeat(80_000)));
    }

    #[cfg(not(feature = "trace"))]
    #[test]
    fn without_the_feature_the_combinator_is_its_rule() {
        use crate::{many0, Options};

        let rule = many0(trace("digit", '0'..='9'));
        let lines = capture(Limits::NONE, || {
            for options in [Options::new(), Options::new().single_pass()] {
                assert_eq!(rule.parse_with("12", &options).unwrap(), ['1', '2']);
                let err = rule.parse_with("1x", &options).unwrap_err();
                assert_eq!(err.to_string(), "at 1: expected one of '0'..='9', end of input, found 'x'");
            }
            let (mut input, mut index) = ("7", 0);
            assert_eq!(rule.parse_at(&mut input, &mut index).unwrap(), ['7']);
        });
        assert_eq!(lines, "");
    }
}

/// Parses with the feature on: the passes of `Rule::parse`, the cache, the
/// combinator inside other combinators, and the rules that `define` generates.
#[cfg(all(test, feature = "trace"))]
mod traced_parses {
    use super::testing::capture;
    use super::*;
    use crate::{many0, many1, opt, recognize, sep_by, Options};

    crate::define! {
        grammar List<str> {
            pub List -> Vec<char> = _ '[', crate::sep_by(Item, ','), _ ']';
            Item -> char = crate::memo(Letter), _ '!' : crate::memo(Letter) : Digit;
            Letter -> char = 'a'..='z';
            Digit -> char = '0'..='9';
            pub Sum -> u32 from(u32::wrapping_add) = Number, _ '+', Number;
            Number -> u32 try_from(|text: &str| text.parse::<u32>()) = crate::recognize(crate::many1('0'..='9'));
        }
    }

    crate::define! {
        grammar Tokens<[u8]> {
            pub Pair -> (u8, u8) = One, One;
            One -> u8 from(|t: &u8| *t) = crate::AnyToken;
        }
    }

    #[test]
    fn generated_rules_trace_the_first_pass_and_mark_the_second() {
        struct Case {
            input: &'static str,
            want: &'static str,
        }
        let cases = [
            Case {
                input: "[a,\n1]",
                want: "lor-vex-trace enter List 1:1\n\
                       lor-vex-trace   enter Item 1:2\n\
                       lor-vex-trace     enter Letter 1:2\n\
                       lor-vex-trace     match Letter 1:2..1:3\n\
                       lor-vex-trace     memo-match Letter 1:2..1:3\n\
                       lor-vex-trace   match Item 1:2..1:3\n\
                       lor-vex-trace   enter Item 1:4\n\
                       lor-vex-trace     enter Letter 1:4\n\
                       lor-vex-trace     fail Letter 1:4\n\
                       lor-vex-trace     memo-fail Letter 1:4\n\
                       lor-vex-trace     enter Digit 1:4\n\
                       lor-vex-trace     fail Digit 1:4\n\
                       lor-vex-trace   fail Item 1:4\n\
                       lor-vex-trace fail List 1:1\n\
                       lor-vex-trace rerun List 1:1\n",
            },
            Case {
                input: "[1]",
                want: "lor-vex-trace enter List 1:1\n\
                       lor-vex-trace   enter Item 1:2\n\
                       lor-vex-trace     enter Letter 1:2\n\
                       lor-vex-trace     fail Letter 1:2\n\
                       lor-vex-trace     memo-fail Letter 1:2\n\
                       lor-vex-trace     enter Digit 1:2\n\
                       lor-vex-trace     match Digit 1:2..1:3\n\
                       lor-vex-trace   match Item 1:2..1:3\n\
                       lor-vex-trace match List 1:1..1:4\n",
            },
        ];
        for case in cases {
            let lines = capture(Limits::NONE, || {
                let _ = List::List.parse(case.input);
            });
            assert_eq!(lines, case.want, "for {:?}", case.input);
        }
    }

    #[test]
    fn a_single_pass_is_traced_and_not_marked() {
        let lines = capture(Limits::NONE, || {
            let err = List::Sum.parse_with("1+x", &Options::new().single_pass()).unwrap_err();
            assert_eq!(err.to_string(), "at 2: expected '0'..='9', found 'x' (in Number)");
        });
        assert_eq!(
            lines,
            "lor-vex-trace enter Sum 1:1\n\
             lor-vex-trace   enter Number 1:1\n\
             lor-vex-trace   match Number 1:1..1:2\n\
             lor-vex-trace   enter Number 1:3\n\
             lor-vex-trace   fail Number 1:3\n\
             lor-vex-trace fail Sum 1:1\n"
        );
    }

    #[test]
    fn slices_show_indices() {
        let lines = capture(Limits::NONE, || {
            assert!(Tokens::Pair.parse(&[1u8][..]).is_err());
        });
        assert_eq!(
            lines,
            "lor-vex-trace enter Pair 0\n\
             lor-vex-trace   enter One 0\n\
             lor-vex-trace   match One 0..1\n\
             lor-vex-trace   enter One 1\n\
             lor-vex-trace   fail One 1\n\
             lor-vex-trace fail Pair 0\n\
             lor-vex-trace rerun Pair 0\n"
        );
    }

    #[test]
    fn the_combinator_traces_each_match_of_a_repetition_and_of_recognize() {
        let digit = trace("digit", '0'..='9');
        let lines = capture(Limits::NONE, || {
            // A run of a character class is taken in one loop, untraced; traced,
            // every match is an attempt of its own.
            assert_eq!(many1(&digit).parse_prefix("12x").unwrap().0, ['1', '2']);
            // recognize only skips.
            assert_eq!(recognize(trace("digits", many1('0'..='9'))).parse("34").unwrap(), "34");
        });
        assert_eq!(
            lines,
            "lor-vex-trace enter digit 1:1\n\
             lor-vex-trace match digit 1:1..1:2\n\
             lor-vex-trace enter digit 1:2\n\
             lor-vex-trace match digit 1:2..1:3\n\
             lor-vex-trace enter digit 1:3\n\
             lor-vex-trace fail digit 1:3\n\
             lor-vex-trace enter digits 1:1\n\
             lor-vex-trace match digits 1:1..1:3\n"
        );
    }

    #[test]
    fn traced_rules_fail_and_succeed_as_their_rules() {
        let item = (opt('-'), many1('0'..='9'));
        let untraced = ('[', sep_by(&item, ','), ']');
        let traced = ('[', sep_by(trace("item", &item), ','), trace("close", ']'));
        let inputs = ["[1,-2]", "[1,", "[1,-x]", "[]", "[1]]", "x"];
        for input in inputs {
            let lines = capture(Limits::NONE, || {
                for options in [Options::new(), Options::new().single_pass()] {
                    let want = untraced.parse_with(input, &options).map_err(|e| (e.to_string(), format!("{e:#}")));
                    let got = traced.parse_with(input, &options).map_err(|e| (e.to_string(), format!("{e:#}")));
                    assert_eq!(got, want, "for {input:?}");
                    let want = untraced.parse_prefix(input).map_err(|e| e.to_string());
                    let got = traced.parse_prefix(input).map_err(|e| e.to_string());
                    assert_eq!(got, want, "for {input:?}");
                }
            });
            assert!(lines.contains("enter item 1:2\n") || input == "x", "for {input:?}:\n{lines}");
        }
    }

    #[test]
    fn a_parse_inside_a_mapping_is_traced_inside_its_rule() {
        // The inner parse, of another text, shows its own lines and columns at
        // the depth it runs at; the outer positions after it are the outer
        // text's again.
        let inner = trace("inner", (many0('a'), '\n', many0('a')));
        let outer =
            (trace("first", crate::map('x', |_| inner.parse("a\naa").map(|(_, _, a)| a.len()))), trace("second", '\n'));
        let lines = capture(Limits::NONE, || {
            assert_eq!(outer.parse("x\n").unwrap().0.unwrap(), 2);
        });
        assert_eq!(
            lines,
            "lor-vex-trace enter first 1:1\n\
             lor-vex-trace   enter inner 1:1\n\
             lor-vex-trace   match inner 1:1..2:3\n\
             lor-vex-trace match first 1:1..1:2\n\
             lor-vex-trace enter second 1:2\n\
             lor-vex-trace match second 1:2..2:1\n"
        );
    }

    #[test]
    fn the_event_limit_counts_per_parse_and_hides_the_mark_past_it() {
        let rule = (trace("a", 'a'), trace("b", 'b'));
        let lines = capture(Limits { depth: usize::MAX, events: 3 }, || {
            assert!(rule.parse("ax").is_err());
            assert!(rule.parse("ab").is_ok());
        });
        assert_eq!(
            lines,
            "lor-vex-trace enter a 1:1\n\
             lor-vex-trace match a 1:1..1:2\n\
             lor-vex-trace enter b 1:2\n\
             lor-vex-trace stop: 3 events shown, the limit of LOR_VEX_TRACE_EVENTS\n\
             lor-vex-trace enter a 1:1\n\
             lor-vex-trace match a 1:1..1:2\n\
             lor-vex-trace enter b 1:2\n\
             lor-vex-trace stop: 3 events shown, the limit of LOR_VEX_TRACE_EVENTS\n"
        );
    }
    /// The parse goes on when stderr is a pipe without a reader: run in a
    /// child of this test binary, whose stderr is closed before it parses.
    #[test]
    fn a_trace_that_cannot_be_written_stops_and_the_parse_goes_on() {
        const CHILD: &str = "LOR_VEX_TRACE_CLOSED_PIPE_CHILD";
        let rule = trace("word", recognize(many1(trace("letter", 'a'..='z'))));
        if std::env::var_os(CHILD).is_some() {
            // Stdin ends once the parent has closed its end of stderr.
            std::io::Read::read_to_end(&mut std::io::stdin(), &mut Vec::new()).unwrap();
            super::testing::LIMITS.set(Some(Limits::NONE));
            let text = "abc".repeat(1000);
            assert_eq!(rule.parse(text.as_str()).unwrap(), text);
            assert!(UNWRITABLE.load(Ordering::Relaxed), "the trace was written");
            // A failed parse, with its second pass, and another thread.
            assert_eq!(
                rule.parse("ab1").unwrap_err().to_string(),
                "at 2: expected one of 'a'..='z', end of input, found '1'"
            );
            std::thread::spawn(move || {
                super::testing::LIMITS.set(Some(Limits::NONE));
                assert_eq!(rule.parse("xyz").unwrap(), "xyz");
            })
            .join()
            .unwrap();
            return;
        }
        let name = concat!(module_path!(), "::a_trace_that_cannot_be_written_stops_and_the_parse_goes_on");
        let name = name.split_once("::").map_or(name, |(_, path)| path);
        let mut child = std::process::Command::new(std::env::current_exe().unwrap())
            // Not captured by the child's harness: as `eprint!` would write
            // outside a test.
            .args(["--exact", name, "--test-threads=1", "--nocapture"])
            .env(CHILD, "1")
            .stdin(std::process::Stdio::piped())
            .stdout(std::process::Stdio::piped())
            .stderr(std::process::Stdio::piped())
            .spawn()
            .unwrap();
        drop(child.stderr.take());
        drop(child.stdin.take());
        let output = child.wait_with_output().unwrap();
        let stdout = String::from_utf8_lossy(&output.stdout);
        assert!(output.status.success(), "the child failed:\n{stdout}");
        assert!(stdout.contains("1 passed"), "the child ran no test:\n{stdout}");
    }
}
