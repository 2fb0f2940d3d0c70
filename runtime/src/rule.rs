//! The two traits that every rule implements, and their implementations for
//! references and boxes.

use crate::errors::{Expected, Found, Mismatch};
use crate::input::Input;
use crate::parse_error::{Box, ParseError};
use crate::pass::{Pass, Session};
use crate::stack;
use crate::tracker;

/// A value with a rule name for error messages.
///
/// Generated code asks the value of a failing element for its name and falls back
/// to the enclosing rule's name when it has none
/// (`rule.name().or(self.name())`). Generated rule types yield their own name; the
/// primitives of this crate yield `None`, so that their failures are reported under
/// the rule that used them, and the combinators yield the name of the rule they
/// wrap. [`named`](crate::named) gives any rule a name.
///
/// ```
/// use lor_vex::NamedRule;
///
/// struct Ident;
/// impl NamedRule for Ident {
///     fn name(&self) -> Option<&'static str> {
///         Some("Ident")
///     }
/// }
///
/// assert_eq!(Ident.name(), Some("Ident"));
/// assert_eq!('x'.name(), None);
/// assert_eq!((&Ident).name(), Some("Ident"));
/// ```
pub trait NamedRule {
    /// The rule's name, or `None` for a rule whose failures should be reported under
    /// the name of the rule that uses it.
    fn name(&self) -> Option<&'static str>;
}

/// A parser of a prefix of an input of type `&'input T`.
///
/// `T` is the input type of a grammar: `str` for text, `[Tok]` for a slice of
/// tokens, or any other type a rule can read. The input of a parse is a cursor, a
/// pair of the remaining input `*input` and its position `*index` in the whole input
/// (for `str` a byte offset, for slices an element index).
///
/// # Contract
///
/// - On `Ok`, the rule has advanced `*input` past what it consumed and `*index` by
///   as many units; both stay where they were if it consumed nothing.
/// - On `Err`, it may leave them anywhere: the caller restores the cursor it saved
///   before the call. Rules that try something and then go on (repetition,
///   lookahead, alternatives) restore it themselves.
///
/// `NamedRule` is a supertrait, so that a failing rule can be reported by name.
///
/// # A rule written by hand
///
/// This is the shape of the code that the [`define`](crate::define) macro
/// generates for the rule
/// `Number -> u32 try_from(str::parse) = recognize(many1('0'..='9'));`: save the
/// cursor, parse each element through its own value, restore the cursor and report
/// the element's error under its name (or the rule's) when it fails.
///
/// ```
/// use lor_vex::{many1, recognize, NamedRule, ParseError, Rule};
///
/// struct Number;
///
/// impl NamedRule for Number {
///     fn name(&self) -> Option<&'static str> {
///         Some("Number")
///     }
/// }
///
/// impl<'input> Rule<'input, str> for Number {
///     type Output = u32;
///
///     fn parse_at<'cursor, 'this, 'index>(
///         &'this self,
///         input: &'cursor mut &'input str,
///         index: &'index mut usize,
///     ) -> Result<Self::Output, ParseError>
///     where
///         'input: 'this,
///     {
///         let __before = (*input, *index);
///         let rule = { recognize(many1('0'..='9')) };
///         match Rule::<'input, str>::parse_at(&rule, input, index) {
///             Ok(first) => {
///                 let arg_0: &str = first;
///                 return (str::parse)(arg_0).map_err(|err| {
///                     (*input, *index) = __before;
///                     ParseError::new(Some(lor_vex::Box::new(err)), rule.name(), *index)
///                 });
///             }
///             Err(err) => {
///                 (*input, *index) = __before;
///                 return Err(ParseError::new(
///                     Some(lor_vex::Box::new(err)),
///                     rule.name().or(self.name()),
///                     *index,
///                 ));
///             }
///         }
///     }
/// }
///
/// let mut input = "42+1";
/// let mut index = 0;
/// assert_eq!(Number.parse_at(&mut input, &mut index).unwrap(), 42);
/// assert_eq!((input, index), ("+1", 2));
///
/// let err = Number.parse("x").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: expected '0'..='9', found 'x' (in Number)");
/// assert_eq!(format!("{err:#}"), "Number at 0: expected '0'..='9', found 'x'");
/// let err = Number.parse("99999999999").unwrap_err();
/// assert_eq!(err.to_string(), "at 0: number too large to fit in target type");
///
/// // The rule in a grammar parses and fails the same way.
/// lor_vex::define! {
///     grammar G<str> {
///         pub Number -> u32 try_from(str::parse) = lor_vex::recognize(lor_vex::many1('0'..='9'));
///     }
/// }
/// for text in ["42", "x", "99999999999", "4x"] {
///     let generated = G::Number.parse(text).map_err(|err| (err.to_string(), format!("{err:#}")));
///     let by_hand = Number.parse(text).map_err(|err| (err.to_string(), format!("{err:#}")));
///     assert_eq!(generated, by_hand, "for {text:?}");
/// }
/// ```
pub trait Rule<'input, T: ?Sized>: NamedRule {
    /// The value that a successful parse yields.
    type Output;

    /// Parses a prefix of `*input`, which starts at position `*index` of the whole
    /// input, and advances both past it (see the contract above).
    ///
    /// Called directly, outside [`Rule::parse`] and [`Rule::parse_prefix`], it
    /// runs once and records nothing: its error has every link but no furthest
    /// failure. Errors that are dropped unread are bare, as in the first pass of
    /// a parse: inside the items of a list ([`sep_by`](crate::sep_by), but for
    /// the first item of [`sep_by1`](crate::sep_by1), whose error is the list's)
    /// and inside a negative lookahead ([`not`](crate::not)), so that a list as
    /// long as a whole document costs what a parse that succeeds costs; a
    /// hand-written rule there that decides by the cause or the name of an error
    /// it gets decides as in that first pass (see
    /// [`ParseError`](ParseError#errors-of-the-first-pass)), and one that must
    /// see every link is for a single pass ([`Options::single_pass`]). It has
    /// no stack budget and no stack segment of its own: its depth is
    /// limited by the end of the thread's stack (128 KiB before it), and a
    /// primitive that reaches it fails like any other (with
    /// [`TooDeep`](crate::errors::TooDeep)), so the rules around it may go on
    /// with other alternatives, which at that depth can take a long time; on a
    /// stack that is not the thread's own (a coroutine's), every primitive may
    /// fail so. A rule that consumes nothing and calls itself overflows the
    /// stack there. These are the limits of a call that no parse surrounds:
    /// `parse_at` cannot tell its caller's code from its own, so it cannot end
    /// the parse or move it to another stack. Input that is not trusted is for
    /// `parse`, which does all of that. Called from inside `parse`, `parse_at`
    /// is part of that parse's pass.
    ///
    /// ```
    /// use lor_vex::Rule;
    ///
    /// let mut input = "ab";
    /// let mut index = 0;
    /// assert_eq!('a'.parse_at(&mut input, &mut index).unwrap(), 'a');
    /// assert_eq!((input, index), ("b", 1));
    /// ```
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<Self::Output, ParseError>
    where
        'input: 'this;

    /// Parses like [`Rule::parse_at`] and drops the output.
    ///
    /// It is what a combinator calls where only the cursor matters:
    /// [`recognize`](crate::recognize), and the repetitions, sequences and
    /// options inside it. A rule whose output costs something to build and that
    /// can match without building it overrides it, as the repetitions of this
    /// crate do (`recognize(many1(pred(char::is_alphabetic)))` builds no
    /// vector of characters). It must match, fail and record exactly as
    /// `parse_at` does.
    ///
    /// ```
    /// use lor_vex::{many1, Rule};
    ///
    /// let mut input = "abc1";
    /// let mut index = 0;
    /// assert!(many1('a'..='z').skip_at(&mut input, &mut index).is_ok());
    /// assert_eq!((input, index), ("1", 3));
    /// ```
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn skip_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        self.parse_at(input, index).map(drop)
    }

    /// A run of this rule, for the repetitions of this crate: in the first pass
    /// of a parse, with room on the stack, a rule that matches one character of
    /// a class (the primitives of this crate) matches itself as often as it can
    /// at the start of `input` (which is at `index`), at most `max` times, in
    /// one loop; and returns how often it matched, the input after the run and
    /// the length of the run in units of the input, having pushed the outputs
    /// onto `outputs` when given. Anywhere else, and for every other rule,
    /// `None`: the repetition then calls [`Rule::parse_at`] for each match.
    ///
    /// A run must match exactly what as many calls of `parse_at` would, and
    /// stop where the next one would fail. Off the first pass (the recording
    /// pass, or outside passes), where the stack has room, a run of at least
    /// `min` matches is taken too, with what the repetition's own loop leaves
    /// behind: the failure of the attempt that ends it recorded where failures
    /// are recorded (where they are not, as in a [`quiet`](crate::quiet) rule,
    /// that attempt does nothing that anyone sees, and is left out), its error
    /// dropped as the repetition drops it, and the end mark where the input is
    /// given back (unless `max` is 0: no attempt at all). A run short of `min`
    /// is `None` there, and the repetition's loop makes its error.
    #[doc(hidden)]
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn run_at(
        &self,
        input: &'input T,
        index: usize,
        min: usize,
        max: usize,
        outputs: Option<&mut Vec<Self::Output>>,
    ) -> Option<(usize, &'input T, usize)> {
        let _ = (input, index, min, max, outputs);
        None
    }

    /// [`Rule::skip_at`] as one run (see [`Rule::run_at`]), for
    /// [`recognize`](crate::recognize): a repetition of a rule that has a run
    /// matches it so, and returns its result; anywhere else, and for every
    /// other rule, `None`, and the caller calls `skip_at`. Kept apart from
    /// `skip_at` so that the code after it sees how the run moved the cursor.
    #[doc(hidden)]
    #[cfg_attr(debug_assertions, inline)]
    #[cfg_attr(not(debug_assertions), inline(always))]
    fn skip_run_at(&self, input: &mut &'input T, index: &mut usize) -> Option<Result<(), ParseError>> {
        let _ = (input, index);
        None
    }

    /// Parses the whole of `input` from position 0; input left over is an error
    /// (expected end of input, at the position where the rule stopped).
    ///
    /// The parse is tracked: its error carries the furthest failure and the
    /// furthest rejection, and leads its message with whichever got further (see
    /// [`ParseError`]). Input left over counts as a failure at the position where
    /// the rule stopped, among the others there. A parse started from inside
    /// another one (by a mapping function, say) is tracked on its own and leaves the
    /// outer parse's record as it was.
    ///
    /// # Two passes
    ///
    /// Tracking costs nothing while the parse succeeds: a first pass runs without
    /// it, with errors that keep only their position (see
    /// [`ParseError`](ParseError#errors-of-the-first-pass)). Only when that pass
    /// fails does a second one parse the input again from the start, recording
    /// every failure, and its error is the one returned: the same error, message
    /// for message, as a single recording pass gives. So on input that does not
    /// parse, the rules run twice, and with them every `from` and `try_from`
    /// mapping and every hand-written rule (three times when a rule catches a
    /// panic inside the parse, which cuts short what the second pass keeps
    /// track of: a third, single pass then builds the error); where that
    /// matters, parse with [`Options::single_pass`].
    ///
    /// # Depth
    ///
    /// The parse may use [`Options::DEFAULT_STACK`] bytes of stack, on any thread:
    /// where the stack it is called on ends first, it runs again on a stack
    /// segment of its own. Input nested so deep that it needs more is an error,
    /// [`TooDeep`](crate::errors::TooDeep) at the position where the stack ran
    /// out, and a recursion that consumes nothing (left recursion that `define!`
    /// cannot prove) is [`LeftRecursion`](crate::errors::LeftRecursion); never a
    /// stack overflow. See [`Options::stack`].
    ///
    /// ```
    /// use lor_vex::{many1, Rule};
    ///
    /// assert_eq!(many1('a').parse("aaa").unwrap(), ['a', 'a', 'a']);
    /// let err = many1('a').parse("aab").unwrap_err();
    /// assert_eq!(err.to_string(), "at 2: expected one of 'a', end of input, found 'b'");
    /// assert_eq!(format!("{err:#}"), "at 2: expected end of input, found 'b'");
    /// ```
    #[inline]
    fn parse<'this>(&'this self, input: &'input T) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
        T: Input,
    {
        self.parse_with(input, &Options::new())
    }

    /// [`Rule::parse`] with other [`Options`]: another stack budget, or a single
    /// pass.
    ///
    /// ```
    /// use lor_vex::{Options, Rule};
    ///
    /// let options = Options::new().single_pass();
    /// let err = ('a', 'b').parse_with("ax", &options).unwrap_err();
    /// assert_eq!(err.to_string(), "at 1: expected 'b', found 'x'");
    /// ```
    fn parse_with<'this>(&'this self, input: &'input T, options: &Options) -> Result<Self::Output, ParseError>
    where
        'input: 'this,
        T: Input,
    {
        let at_end = |rest: &'input T, index| (rest.len_units() != 0).then(|| rest.found_at(index));
        tracked(self, input, options, at_end).map(|(output, _, _)| output)
    }

    /// Parses a prefix of `input` from position 0 and returns the output, the rest
    /// of the input and the position where the rest starts. The parse is tracked,
    /// in two passes, and limited in depth, as by [`Rule::parse`].
    ///
    /// ```
    /// use lor_vex::{many0, Rule};
    ///
    /// let (digits, rest, index) = many0('0'..='9').parse_prefix("12ab").unwrap();
    /// assert_eq!((digits, rest, index), (vec!['1', '2'], "ab", 2));
    /// ```
    #[inline]
    fn parse_prefix<'this>(&'this self, input: &'input T) -> Result<(Self::Output, &'input T, usize), ParseError>
    where
        'input: 'this,
    {
        self.parse_prefix_with(input, &Options::new())
    }

    /// [`Rule::parse_prefix`] with other [`Options`].
    ///
    /// ```
    /// use lor_vex::{many1, Options, Rule};
    ///
    /// let (digits, rest, _) = many1('0'..='9').parse_prefix_with("12ab", &Options::new().single_pass()).unwrap();
    /// assert_eq!((digits.len(), rest), (2, "ab"));
    /// ```
    fn parse_prefix_with<'this>(
        &'this self,
        input: &'input T,
        options: &Options,
    ) -> Result<(Self::Output, &'input T, usize), ParseError>
    where
        'input: 'this,
    {
        tracked(self, input, options, |_, _| None)
    }
}

/// A tracked parse of `input` from position 0 by `rule`, as [`Rule::parse`] and
/// [`Rule::parse_prefix`] run it: a bare first pass, then, when that fails, a
/// recording one (or the recording one alone, for a single pass). A match
/// counts only when `at_end` takes the rest: it gives what the rest starts
/// with where a parse must not end there, so that the match fails as expecting
/// the end of the input.
fn tracked<'input, T, R>(
    rule: &R,
    input: &'input T,
    options: &Options,
    at_end: impl Fn(&'input T, usize) -> Option<Found>,
) -> Result<(R::Output, &'input T, usize), ParseError>
where
    T: ?Sized,
    R: Rule<'input, T> + ?Sized,
{
    stack::with_room(options.stack, || passes(rule, input, options, &at_end, true))
}

/// The passes of [`tracked`], on the stack that it found for them. A pass that
/// runs out of the stack it is on before its budget starts the parse again
/// (once: `again`) on a segment with room for the whole budget.
fn passes<'input, T, R>(
    rule: &R,
    input: &'input T,
    options: &Options,
    at_end: &dyn Fn(&'input T, usize) -> Option<Found>,
    again: bool,
) -> Result<(R::Output, &'input T, usize), ParseError>
where
    T: ?Sized,
    R: Rule<'input, T> + ?Sized,
{
    #[cfg(feature = "trace")]
    let mut _muted = None;
    // Where the recording pass starts to record: the bare pass's furthest
    // list end, which the furthest failure is most often not behind (see
    // `Session::misses` for when it is).
    let mut floor = 0;
    if !options.single_pass {
        #[cfg(feature = "trace")]
        let seen = crate::trace::seen();
        let session = Session::start(Pass::Bare, options.stack, input, 0);
        let mut rest = input;
        let mut index = 0;
        let result = stack::catching(|| rule.parse_at(&mut rest, &mut index));
        if let Some(at) = session.exceeded() {
            let again = again && stack::would_fit_on_segment();
            drop(result);
            drop(session);
            return out_of_stack(rule, input, options, at_end, at, again);
        }
        floor = session.list_end();
        drop(session);
        match result {
            Ok(output) if at_end(rest, index).is_none() => return Ok((output, rest, index)),
            failed => drop(failed),
        }
        #[cfg(feature = "trace")]
        {
            _muted = Some(crate::trace::rerun::<T>(rule.name(), seen));
        }
    }
    let mut pass = if options.single_pass { Pass::Recording } else { Pass::Rerun };
    loop {
        let session = Session::start(pass, options.stack, input, floor);
        let mut rest = input;
        let mut index = 0;
        let result = stack::catching(|| rule.parse_at(&mut rest, &mut index));
        if pass == Pass::Rerun && session.left_dropping() {
            // A panic caught inside the parse cut an attempt short: errors
            // may have lost links that are read. Once more, keeping them all.
            drop(result);
            drop(session);
            (pass, floor) = (Pass::Recording, 0);
            continue;
        }
        if let Some(at) = session.exceeded() {
            let again = again && stack::would_fit_on_segment();
            drop(result);
            drop(session);
            return out_of_stack(rule, input, options, at_end, at, again);
        }
        let err = match result {
            Ok(output) => {
                let Some(found) = at_end(rest, index) else {
                    return Ok((output, rest, index));
                };
                tracker::expect(index, Expected::End, found, found);
                let mismatch = Mismatch { expected: Expected::End, found };
                ParseError::new(Some(Box::new(mismatch)), rule.name(), index)
            }
            Err(err) => err,
        };
        if session.misses() {
            // The furthest failure lay behind the floor: record from the start.
            drop(err);
            drop(session);
            floor = 0;
            continue;
        }
        return Err(err.with_report(session.finish()));
    }
}

/// What a parse whose pass ran out of stack at `at` returns: the whole parse
/// again on a segment with room for its budget, when the stack it ran on ended
/// first (`again`); else the depth error.
#[cold]
#[inline(never)]
fn out_of_stack<'input, T, R>(
    rule: &R,
    input: &'input T,
    options: &Options,
    at_end: &dyn Fn(&'input T, usize) -> Option<Found>,
    at: usize,
    again: bool,
) -> Result<(R::Output, &'input T, usize), ParseError>
where
    T: ?Sized,
    R: Rule<'input, T> + ?Sized,
{
    if again {
        if let Ok(result) = stack::again_on_segment(options.stack, || passes(rule, input, options, at_end, false)) {
            return result;
        }
    }
    Err(depth_error(rule, input, options, at))
}

/// The error of a parse whose pass ran out of stack at `at`: one more pass, in
/// which every check notes where it is, tells a recursion that consumed nothing
/// for a long way down to `at` (left recursion) from input nested too deep.
#[cold]
#[inline(never)]
fn depth_error<'input, T, R>(rule: &R, input: &'input T, options: &Options, at: usize) -> ParseError
where
    T: ?Sized,
    R: Rule<'input, T> + ?Sized,
{
    #[cfg(feature = "trace")]
    let _muted = crate::trace::rerun::<T>(rule.name(), crate::trace::seen());
    let session = Session::start(Pass::Bare, options.stack, input, 0);
    stack::diagnose(at);
    let mut rest = input;
    let mut index = 0;
    drop(stack::catching(|| rule.parse_at(&mut rest, &mut index)));
    let left_recursion = stack::left_recursion();
    drop(session);
    if left_recursion {
        ParseError::left_recursion(at)
    } else {
        ParseError::nesting_too_deep(at)
    }
}

/// How [`Rule::parse_with`] and [`Rule::parse_prefix_with`] run a parse;
/// [`Rule::parse`] and [`Rule::parse_prefix`] use [`Options::new`].
///
/// ```
/// use lor_vex::{Options, Rule};
///
/// let options = Options::new().stack(256 << 10);
/// assert_eq!(options.stack_budget(), 256 << 10);
/// assert!('a'.parse_with("a", &options).is_ok());
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub struct Options {
    stack: usize,
    single_pass: bool,
}

impl Options {
    /// The stack a parse may use by default, in bytes: 64 MiB in an optimized
    /// build, 192 MiB in a debug build (with `debug_assertions`).
    ///
    /// Measured on the JSON grammars of this crate's examples, a level of
    /// nesting takes 208 to 416 bytes of stack in a release build and 6.3 to 7.0
    /// KiB in a debug build, so this is 161,000 to 322,000 levels of nested
    /// arrays in release and 28,000 to 31,000 in debug, on any thread (see
    /// [`Options::stack`]). Only the stack that a parse reaches takes memory.
    pub const DEFAULT_STACK: usize = if cfg!(debug_assertions) { 192 << 20 } else { 64 << 20 };

    /// The default options: a stack budget of [`Options::DEFAULT_STACK`], two
    /// passes.
    pub const fn new() -> Options {
        Options { stack: Options::DEFAULT_STACK, single_pass: false }
    }

    /// The same options with a stack budget of `bytes`: the parse may use that
    /// much stack below the point where it starts, in all. Input that needs more
    /// is an error (see [`TooDeep`](crate::errors::TooDeep)).
    ///
    /// The parse runs on the stack it is called on, if that has room (256 KiB,
    /// or `bytes` when that is less, above the 128 KiB that it leaves free at
    /// every stack's end); else, and on a stack that the thread does not know
    /// (a coroutine's), on a segment of its own with room for the budget. When
    /// the stack it runs on ends before the budget, the parse starts again on
    /// such a segment: memory mapped from the system, with a guard region below
    /// it that makes an overflow a fault rather than a write into other memory,
    /// freed when the parse returns or unwinds. Only the pages the parse touches
    /// take memory: a parse a million levels deep with `stack(4 << 30)` takes
    /// 200 to 220 MiB with the JSON recognizers of this crate's examples in an
    /// optimized build, and 410 to 540 MiB with the grammars that build values,
    /// the values included. A parse that fits on the stack it
    /// is called on pays nothing for this; a deeper one pays for its first try,
    /// and its rules and mappings run again (as for a parse that fails, see
    /// [`Rule::parse`]). The value a deep parse returns may take as deep a
    /// recursion to drop, on the caller's stack.
    ///
    /// Segments are made on x86-64 and aarch64, on Linux and macOS. Elsewhere a
    /// parse stays on the stack it is called on, and the budget is capped by
    /// that stack: the parse stops 128 KiB before its end (which is known on
    /// Linux and macOS; elsewhere a thread is assumed to have 256 KiB of stack
    /// below the point where it first parsed), so a larger budget needs a
    /// thread with a larger stack, such as one made by
    /// `std::thread::Builder::stack_size`.
    ///
    /// ```
    /// use lor_vex::errors::TooDeep;
    /// use lor_vex::{opt, Options, Rule};
    ///
    /// struct Nested;
    /// impl lor_vex::NamedRule for Nested {
    ///     fn name(&self) -> Option<&'static str> {
    ///         Some("Nested")
    ///     }
    /// }
    /// impl<'input> Rule<'input, str> for Nested {
    ///     type Output = ();
    ///     fn parse_at<'cursor, 'this, 'index>(
    ///         &'this self,
    ///         input: &'cursor mut &'input str,
    ///         index: &'index mut usize,
    ///     ) -> Result<(), lor_vex::ParseError>
    ///     where
    ///         'input: 'this,
    ///     {
    ///         ('(', opt(Nested), ')').parse_at(input, index).map(|_| ())
    ///     }
    /// }
    ///
    /// let deep = format!("{}{}", "(".repeat(100_000), ")".repeat(100_000));
    /// let err = Nested.parse_with(&deep, &Options::new().stack(64 << 10)).unwrap_err();
    /// assert!(err.cause().unwrap().is::<TooDeep>());
    /// assert!(err.to_string().ends_with(": nesting too deep"));
    /// ```
    pub const fn stack(self, bytes: usize) -> Options {
        Options { stack: bytes, ..self }
    }

    /// The same options with a single pass that records from the start: the
    /// rules and their mappings run once whether the parse succeeds or not, and
    /// the parse pays for the tracking all the way. Every error that a rule
    /// gets has its links, also inside lists and lookaheads, whose errors are
    /// bare in the first pass of a parse, in the recording pass after it and
    /// in [`Rule::parse_at`] called directly: the form for hand-written rules
    /// that read the errors they get.
    pub const fn single_pass(self) -> Options {
        Options { single_pass: true, ..self }
    }

    /// The stack budget, in bytes.
    pub const fn stack_budget(&self) -> usize {
        self.stack
    }

    /// Whether the parse runs in a single pass.
    pub const fn is_single_pass(&self) -> bool {
        self.single_pass
    }
}

impl Default for Options {
    fn default() -> Options {
        Options::new()
    }
}

/// Implements both traits for a pointer to a rule `R` (`&R`, `Box<R>`) by
/// forwarding every method to the rule it points to, so a pointer to a rule parses
/// as that rule, fast paths included.
macro_rules! forward_to_pointee {
    ($(#[$doc:meta])* $pointer:ty) => {
        impl<R: NamedRule + ?Sized> NamedRule for $pointer {
            #[inline]
            fn name(&self) -> Option<&'static str> {
                (**self).name()
            }
        }

        $(#[$doc])*
        impl<'input, T: ?Sized, R: Rule<'input, T> + ?Sized> Rule<'input, T> for $pointer {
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
                (**self).parse_at(input, index)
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
                (**self).skip_at(input, index)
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
                (**self).run_at(input, index, min, max, outputs)
            }
        }
    };
}

forward_to_pointee! {
    /// A reference to a rule is the same rule, so grammars can refer to rule values
    /// they do not own.
    ///
    /// ```
    /// use lor_vex::Rule;
    ///
    /// let digit = '0'..='9';
    /// let by_ref = &digit;
    /// assert_eq!(by_ref.parse("7").unwrap(), '7');
    /// ```
    &R
}

forward_to_pointee! {
    /// A boxed rule is the same rule; `Box<dyn Rule<'input, T, Output = O>>` holds
    /// rules of different types, or a rule chosen at run time.
    ///
    /// ```
    /// use lor_vex::{NamedRule, Rule};
    ///
    /// let rules: Vec<Box<dyn Rule<'_, str, Output = &str>>> = vec![Box::new("if"), Box::new("else")];
    /// assert_eq!(rules[1].parse("else").unwrap(), "else");
    /// assert_eq!(rules[0].name(), None);
    /// ```
    std::boxed::Box<R>
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::{Expected, Found, Mismatch};

    struct Named;
    impl NamedRule for Named {
        fn name(&self) -> Option<&'static str> {
            Some("Named")
        }
    }
    impl<'input> Rule<'input, str> for Named {
        type Output = &'input str;
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input str,
            index: &'index mut usize,
        ) -> Result<Self::Output, ParseError>
        where
            'input: 'this,
        {
            "ab".parse_at(input, index)
        }
    }

    #[test]
    fn parse_requires_the_whole_input() {
        struct Case {
            input: &'static str,
            ok: Option<&'static str>,
            error: &'static str,
            chain: &'static str,
        }
        let cases = [
            Case { input: "ab", ok: Some("ab"), error: "", chain: "" },
            Case {
                input: "abc",
                ok: None,
                error: "at 2: expected end of input, found 'c' (in Named)",
                chain: "Named at 2: expected end of input, found 'c'",
            },
            // A lone literal names the first character that differs.
            Case {
                input: "a",
                ok: None,
                error: "at 0: expected \"ab\", found end of input",
                chain: "at 0: expected \"ab\", found end of input",
            },
        ];
        for case in cases {
            match Named.parse(case.input) {
                Ok(output) => assert_eq!(Some(output), case.ok, "for {:?}", case.input),
                Err(err) => {
                    assert_eq!(case.ok, None, "for {:?}", case.input);
                    assert_eq!(err.to_string(), case.error, "for {:?}", case.input);
                    assert_eq!(format!("{err:#}"), case.chain, "for {:?}", case.input);
                }
            }
        }
    }

    #[test]
    fn leftover_tokens_are_reported_as_tokens() {
        let err = crate::token(1).parse(&[1, 2][..]).unwrap_err();
        let cause = err.cause().unwrap().downcast_ref::<Mismatch>().unwrap();
        assert_eq!(*cause, Mismatch { expected: Expected::End, found: Found::TokenAt(1) });
        assert_eq!(err.index(), 1);
    }

    #[test]
    fn references_and_boxes_keep_the_name_and_the_parse() {
        let boxed: std::boxed::Box<dyn Rule<'_, str, Output = &str>> = std::boxed::Box::new(Named);
        assert_eq!(boxed.name(), Some("Named"));
        assert_eq!((&&Named).name(), Some("Named"));

        let mut input = "abz";
        let mut index = 10;
        let by_ref = &boxed;
        let output = <&std::boxed::Box<_> as Rule<'_, str>>::parse_at(&by_ref, &mut input, &mut index);
        assert_eq!(output.unwrap(), "ab");
        assert_eq!((input, index), ("z", 12));
    }
}
