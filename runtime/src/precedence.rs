//! [`precedence`]: expressions of operands and operators with levels of
//! precedence and associativity, folded through the user's functions.
//!
//! The parse is precedence climbing. An expression parsed at a minimum level
//! starts with a prefix operator and its operand, or with an operand (the
//! *atom*); then, as long as an operator of the minimum level or a tighter one
//! follows, it folds that operator in: a postfix operator at once, an infix
//! operator with the operand on its right, parsed as an expression at a minimum
//! level just above the operator's (left associative) or at its own level
//! (right associative). A prefix operator's operand is parsed at the level just
//! above the operator's, or at the minimum level where that is tighter, so an
//! infix operator of the prefix's own level stays outside (`-1-2` is
//! `(-1)-2`), as a left-associative one does. So operators tighter than one end
//! up inside its operands, looser ones outside.
//!
//! Each attempt is ordered choice, as in a rule: an operator that does not
//! match, or whose operand does not, is given back and the next is tried; where
//! none matches the expression ends, and what follows is for the rule around it.
//! A fold that fails, though, has matched: it ends the whole expression, as a
//! `try_from` mapping ends its rule.

use std::convert::Infallible;

use crate::parse_error::{Box, ParseError};
use crate::rule::{NamedRule, Rule};
use crate::stack;
use crate::state;
use crate::tracker;

/// The cause type of a fold's error.
type Cause = dyn std::error::Error + Send + Sync + 'static;

/// An expression of operands and operators; made by [`precedence`].
///
/// ```
/// use lor_vex::{left, precedence, Precedence, Rule};
///
/// let digit = lor_vex::map('0'..='9', |c: char| c as i32 - '0' as i32);
/// let sum = precedence(digit, (left('+', |a: i32, _, b: i32| a + b),));
/// assert_eq!(sum.parse("1+2+3").unwrap(), 6);
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Precedence<A, L> {
    atom: A,
    levels: L,
}

/// A rule that parses an expression: operands matched by `atom`, and the
/// operators of `levels`, a tuple of 1 to 12 levels from the loosest to the
/// tightest. A level is an operator made by [`left`], [`right`], [`prefix`] or
/// [`postfix`], or a tuple of up to 8 of them that share the level. Every
/// operator has a rule that matches it and a function that folds it with its
/// operands into one value, of the atom's output type; the expression yields the
/// value of the whole.
///
/// A fold function returns the value, or a `Result` of it: an `Err` (anything
/// that converts into a boxed error, as for `try_from`: a `String`, a
/// `&'static str`, an error type) makes the expression fail, reporting the error
/// as a rejection at the start of the folded operands (see
/// [`ParseError::rejection`]). It receives the outputs of its operator's rule
/// and of its operands:
///
/// | operator | fold |
/// |----------|------|
/// | [`left`]`(op, f)`, [`right`]`(op, f)` | `f(lhs, op, rhs)` |
/// | [`prefix`]`(op, f)` | `f(op, operand)` |
/// | [`postfix`]`(op, f)` | `f(operand, op)` |
///
/// Operators tighter than one end up inside its operands, looser ones outside.
/// A prefix operator's operand is an expression of the levels tighter than its
/// own, as in Pratt parsers; a postfix operator applies to what stands before
/// it at its own level or a tighter one; the right operand of a
/// right-associative operator is parsed at its own level. With the levels
/// `(left(+), left(-), prefix(-), postfix(?))`, `(left(*), prefix(!))`,
/// `right(^)`, `(right(=>), prefix(~), postfix(#))`, loosest first:
///
/// | input | is | input | is |
/// |-------|----|-------|----|
/// | `-1-2` | `(-1)-2` | `-2^2` | `-(2^2)` |
/// | `-1-2*-2` | `(-1)-(2*(-2))` | `!2*3` | `(!2)*3` |
/// | `1-2?` | `(1-2)?` | `-1?` | `(-1)?` |
/// | `~1=>2` | `(~1)=>2` | `1=>~2=>3` | `1=>((~2)=>3)` |
/// | `1=>2#` | `1=>(2#)` | `2*-3+1` | `(2*(-3))+1` |
///
/// The operators are tried in the order they are listed, at every place where
/// one may stand: list one whose text begins another's after it, or guard it
/// (`("*", lor_vex::not('*'))`), unless its operand cannot start with the rest.
/// Operands come from `atom`, which usually refers back to the expression, for
/// parentheses. In a grammar, write the expression as a rule of its own:
///
/// ```
/// use lor_vex::{choice, left, postfix, precedence, prefix, right, Rule};
///
/// fn binary(a: i64, op: char, b: i64) -> Result<i64, String> {
///     match op {
///         '+' => Ok(a + b),
///         '-' => Ok(a - b),
///         '*' => Ok(a * b),
///         '/' if b == 0 => Err(format!("division by zero: {a} / 0")),
///         '/' => Ok(a / b),
///         _ => Ok(a.pow(b as u32)),
///     }
/// }
///
/// lor_vex::define! {
///     grammar Calc<str> {
///         Number -> i64 try_from(str::parse::<i64>) = lor_vex::recognize(lor_vex::many1('0'..='9'));
///         Atom -> i64 = Number : _ '(', Expr, _ ')';
///         pub Expr -> i64 = precedence(Atom, (
///             left(choice(('+', '-')), binary),
///             left(choice(('*', '/')), binary),
///             prefix('-', |_, v: i64| -v),
///             right('^', binary),
///             postfix('!', |v: i64, _| (1..=v).product::<i64>()),
///         ));
///     }
/// }
///
/// fn main() {
///     assert_eq!(Calc::Expr.parse("1+2*3").unwrap(), 7);
///     assert_eq!(Calc::Expr.parse("(1+2)*3").unwrap(), 9);
///     assert_eq!(Calc::Expr.parse("8-2-1").unwrap(), 5, "left associative");
///     assert_eq!(Calc::Expr.parse("2^3^2").unwrap(), 512, "right associative");
///     assert_eq!(Calc::Expr.parse("-2^2").unwrap(), -4, "^ is tighter than negation");
///     assert_eq!(Calc::Expr.parse("2*-3!").unwrap(), -12);
///
///     let err = Calc::Expr.parse("1+6/(3-3)").unwrap_err();
///     assert_eq!(err.to_string(), "at 2: division by zero: 6 / 0 (in Expr)");
///     let err = Calc::Expr.parse("2*(3+)").unwrap_err();
///     assert_eq!(err.to_string(), "at 5: expected one of '-', '0'..='9', '(', found ')'");
/// }
/// ```
///
/// On tokens, the same:
///
/// ```
/// use lor_vex::{left, precedence, token, token_if, Rule};
///
/// #[derive(Debug, PartialEq)]
/// enum Tok {
///     Num(i64),
///     Plus,
///     Times,
/// }
///
/// let number = lor_vex::map(token_if(|t: &Tok| matches!(t, Tok::Num(_))), |t: &Tok| match t {
///     Tok::Num(n) => *n,
///     _ => 0,
/// });
/// let expr = precedence(number, (left(token(Tok::Plus), |a, _, b| a + b), left(token(Tok::Times), |a, _, b| a * b)));
/// let tokens = [Tok::Num(1), Tok::Plus, Tok::Num(2), Tok::Times, Tok::Num(3)];
/// assert_eq!(expr.parse(&tokens[..]).unwrap(), 7);
/// ```
pub fn precedence<A, L>(atom: A, levels: L) -> Precedence<A, L> {
    Precedence { atom, levels }
}

/// An infix operator; made by [`left`] and [`right`].
///
/// ```
/// use lor_vex::{left, Infix};
///
/// let plus: Infix<char, fn(i32, char, i32) -> i32> = left('+', |a, _, b| a + b);
/// # let _ = plus;
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Infix<R, F> {
    op: R,
    fold: F,
    right: bool,
}

/// A left-associative infix operator of [`precedence`]: `a - b - c` is
/// `fold(fold(a, -, b), -, c)`. `op` matches the operator; `fold(lhs, op, rhs)`
/// folds it with its operands, `op` being `op`'s output.
///
/// An operator may match nothing: `left(lor_vex::many0(' '), ...)` makes two
/// operands side by side an operation.
///
/// ```
/// use lor_vex::{left, precedence, Rule};
///
/// let digit = lor_vex::map('0'..='9', |c: char| c as i32 - '0' as i32);
/// let difference = precedence(digit, (left('-', |a: i32, _, b: i32| a - b),));
/// assert_eq!(difference.parse("9-3-2").unwrap(), 4);
/// ```
pub fn left<R, F>(op: R, fold: F) -> Infix<R, F> {
    Infix { op, fold, right: false }
}

/// A right-associative infix operator of [`precedence`]: `a ^ b ^ c` is
/// `fold(a, ^, fold(b, ^, c))`. Otherwise as [`left`].
///
/// ```
/// use lor_vex::{precedence, right, Rule};
///
/// let digit = lor_vex::map('0'..='9', |c: char| c as u32 - '0' as u32);
/// let power = precedence(digit, (right('^', |a: u32, _, b: u32| a.pow(b)),));
/// assert_eq!(power.parse("2^3^2").unwrap(), 512);
/// ```
pub fn right<R, F>(op: R, fold: F) -> Infix<R, F> {
    Infix { op, fold, right: true }
}

/// A prefix operator; made by [`prefix`].
///
/// ```
/// use lor_vex::{prefix, Prefix};
///
/// let minus: Prefix<char, fn(char, i32) -> i32> = prefix('-', |_, v| -v);
/// # let _ = minus;
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Prefix<R, F> {
    op: R,
    fold: F,
}

/// A prefix operator of [`precedence`]: `op` matches it before an operand, and
/// `fold(op, operand)` folds them, `op` being `op`'s output. Its operand takes
/// in the operators tighter than its level, and no operator of its own level:
/// with `^` tighter than `-`, `-2^2` is `-(2^2)`; with `-` on the level of the
/// infix `-`, `-1-2` is `(-1)-2`. An operator that matches nothing is not taken
/// as one.
///
/// ```
/// use lor_vex::{precedence, prefix, Rule};
///
/// let digit = lor_vex::map('0'..='9', |c: char| c as i32 - '0' as i32);
/// let negated = precedence(digit, (prefix('-', |_, v: i32| -v),));
/// assert_eq!(negated.parse("--7").unwrap(), 7);
/// ```
pub fn prefix<R, F>(op: R, fold: F) -> Prefix<R, F> {
    Prefix { op, fold }
}

/// A postfix operator; made by [`postfix`].
///
/// ```
/// use lor_vex::{postfix, Postfix};
///
/// let question: Postfix<char, fn(i32, char) -> i32> = postfix('?', |v, _| v);
/// # let _ = question;
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Postfix<R, F> {
    op: R,
    fold: F,
}

/// A postfix operator of [`precedence`]: `op` matches it after an operand, and
/// `fold(operand, op)` folds them, `op` being `op`'s output. Its operand is what
/// stands before it at its own level or a tighter one: with `!` on the level of
/// `+`, `1+3!` is `(1+3)!`, as `1+3+4` is `(1+3)+4`. An operator that matches
/// nothing is not taken as one.
///
/// ```
/// use lor_vex::{left, postfix, precedence, Rule};
///
/// let digit = lor_vex::map('0'..='9', |c: char| c as u64 - '0' as u64);
/// let expr = precedence(digit, (left('+', |a: u64, _, b: u64| a + b), postfix('!', |v: u64, _| (1..=v).product::<u64>())));
/// assert_eq!(expr.parse("1+3!").unwrap(), 7);
/// assert_eq!(expr.parse("3!!").unwrap(), 720);
/// ```
pub fn postfix<R, F>(op: R, fold: F) -> Postfix<R, F> {
    Postfix { op, fold }
}

/// What a fold function of [`precedence`] returns: the value, or a `Result` of
/// it whose error makes the expression fail.
///
/// ```
/// use lor_vex::FoldResult;
///
/// fn check<R: FoldResult<i32>>(result: R) -> bool {
///     result.into_result().is_ok()
/// }
/// assert!(check(3));
/// assert!(!check(Err::<i32, _>("overflow")));
/// ```
pub trait FoldResult<O> {
    /// The error of a fold that failed.
    type Error: Into<std::boxed::Box<Cause>>;

    /// The value, or the error.
    fn into_result(self) -> Result<O, Self::Error>;
}

impl<O> FoldResult<O> for O {
    type Error = Infallible;

    #[inline]
    fn into_result(self) -> Result<O, Infallible> {
        Ok(self)
    }
}

impl<O, E: Into<std::boxed::Box<Cause>>> FoldResult<O> for Result<O, E> {
    type Error = E;

    #[inline]
    fn into_result(self) -> Result<O, E> {
        self
    }
}

/// The value of a fold, or its error as a rejection of the operands that start
/// at `start`. In the first pass of a parse the error is bare, and the fold's
/// own error is dropped without being boxed.
#[inline]
fn folded<O, R: FoldResult<O>>(result: R, start: usize) -> Step<O> {
    match result.into_result() {
        Ok(value) => Step::Folded(value),
        Err(_) if state::bare() => Step::Failed(ParseError::bare(start)),
        Err(err) => Step::Failed(ParseError::new(Some(Box::new(err)), None, start)),
    }
}

/// How an expression failed: its operand did not match, or it matched and a
/// fold refused it, which ends the expressions around it too.
enum Fail {
    NoMatch(ParseError),
    Refused(ParseError),
}

impl Fail {
    fn into_error(self) -> ParseError {
        match self {
            Fail::NoMatch(err) | Fail::Refused(err) => err,
        }
    }
}

/// What trying the operators after an operand came to.
#[doc(hidden)]
pub enum Step<O> {
    /// An operator and its operands folded into this value.
    Folded(O),
    /// No operator matched: the operand, given back.
    Unmatched(O),
    /// A fold failed.
    Failed(ParseError),
}

/// The operators of one level of [`precedence`]: an operator made by [`left`],
/// [`right`], [`prefix`] or [`postfix`], or a tuple of up to 8 of them.
///
/// Its methods are the steps of the parse, not meant to be called or
/// implemented outside this crate.
pub trait Level<'input, T: ?Sized, O> {
    /// Parses a prefix operator of this level, which is `level`, and its
    /// operand, and folds them; `None` where none matches (always, for a level
    /// without prefix operators).
    #[doc(hidden)]
    #[inline]
    fn prefix<A, L>(
        &self,
        _level: usize,
        _expr: &Precedence<A, L>,
        _min: usize,
        _input: &mut &'input T,
        _index: &mut usize,
    ) -> Option<Result<O, ParseError>>
    where
        A: Rule<'input, T, Output = O>,
        L: Levels<'input, T, O>,
    {
        None
    }

    /// Parses an infix operator and its right operand, or a postfix operator,
    /// of this level, which is `level`, after `lhs`, which started at `start`,
    /// if `level` is at least `min`; and folds them. A level with neither gives
    /// `lhs` back.
    #[doc(hidden)]
    #[allow(clippy::too_many_arguments)]
    #[inline]
    fn suffix<A, L>(
        &self,
        _level: usize,
        _expr: &Precedence<A, L>,
        _min: usize,
        _start: usize,
        lhs: O,
        _input: &mut &'input T,
        _index: &mut usize,
    ) -> Step<O>
    where
        A: Rule<'input, T, Output = O>,
        L: Levels<'input, T, O>,
    {
        Step::Unmatched(lhs)
    }
}

/// The levels of [`precedence`]: a tuple of 1 to 12 [`Level`]s, the loosest
/// first.
///
/// Its methods are the steps of the parse, not meant to be called or
/// implemented outside this crate.
pub trait Levels<'input, T: ?Sized, O> {
    /// Parses a prefix operator of any level and its operand, and folds them.
    #[doc(hidden)]
    fn prefix<A, L>(
        &self,
        expr: &Precedence<A, L>,
        min: usize,
        input: &mut &'input T,
        index: &mut usize,
    ) -> Option<Result<O, ParseError>>
    where
        A: Rule<'input, T, Output = O>,
        L: Levels<'input, T, O>;

    /// Parses an operator of level `min` or tighter after `lhs`, and folds it.
    #[doc(hidden)]
    fn suffix<A, L>(
        &self,
        expr: &Precedence<A, L>,
        min: usize,
        start: usize,
        lhs: O,
        input: &mut &'input T,
        index: &mut usize,
    ) -> Step<O>
    where
        A: Rule<'input, T, Output = O>,
        L: Levels<'input, T, O>;
}

impl<A, L> Precedence<A, L> {
    /// Parses an expression whose operators are of level `min` or tighter.
    fn expr<'input, T: ?Sized>(&self, min: usize, input: &mut &'input T, index: &mut usize) -> Result<A::Output, Fail>
    where
        A: Rule<'input, T>,
        L: Levels<'input, T, A::Output>,
    {
        // Operands nest without a primitive in between (a prefix operator that
        // is a rule of the user's), so the expression checks the depth itself.
        stack::check(*index).map_err(Fail::NoMatch)?;
        let start = *index;
        let mut lhs = match self.levels.prefix(self, min, input, index) {
            Some(result) => result.map_err(Fail::Refused)?,
            None => self.atom.parse_at(input, index).map_err(Fail::NoMatch)?,
        };
        loop {
            let before = *index;
            match self.levels.suffix(self, min, start, lhs, input, index) {
                // An operator folded without consuming anything would fold again
                // at the same place, forever.
                Step::Folded(value) if *index != before => lhs = value,
                Step::Folded(value) | Step::Unmatched(value) => return Ok(value),
                Step::Failed(err) => return Err(Fail::Refused(err)),
            }
        }
    }
}

impl<A, L> NamedRule for Precedence<A, L> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, T: ?Sized, A, L> Rule<'input, T> for Precedence<A, L>
where
    A: Rule<'input, T>,
    L: Levels<'input, T, A::Output>,
{
    type Output = A::Output;

    #[inline]
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input T,
        index: &'index mut usize,
    ) -> Result<A::Output, ParseError>
    where
        'input: 'this,
    {
        stack::guard(*index);
        self.expr(0, input, index).map_err(Fail::into_error)
    }
}

impl<'input, T: ?Sized, O, R, F, Out> Level<'input, T, O> for Infix<R, F>
where
    R: Rule<'input, T>,
    F: Fn(O, R::Output, O) -> Out,
    Out: FoldResult<O>,
{
    #[inline]
    fn suffix<A, L>(
        &self,
        level: usize,
        expr: &Precedence<A, L>,
        min: usize,
        start: usize,
        lhs: O,
        input: &mut &'input T,
        index: &mut usize,
    ) -> Step<O>
    where
        A: Rule<'input, T, Output = O>,
        L: Levels<'input, T, O>,
    {
        if level < min {
            return Step::Unmatched(lhs);
        }
        let before = (*input, *index);
        let next = if self.right { level } else { level + 1 };
        let operands = match self.op.parse_at(input, index) {
            Ok(op) => expr.expr(next, input, index).map(|rhs| (op, rhs)),
            Err(err) => Err(Fail::NoMatch(err)),
        };
        match operands {
            Ok((op, rhs)) => folded((self.fold)(lhs, op, rhs), start),
            Err(Fail::Refused(err)) => Step::Failed(err),
            Err(Fail::NoMatch(_)) => {
                (*input, *index) = before;
                tracker::moved_to(*index);
                Step::Unmatched(lhs)
            }
        }
    }
}

impl<'input, T: ?Sized, O, R, F, Out> Level<'input, T, O> for Prefix<R, F>
where
    R: Rule<'input, T>,
    F: Fn(R::Output, O) -> Out,
    Out: FoldResult<O>,
{
    #[inline]
    fn prefix<A, L>(
        &self,
        level: usize,
        expr: &Precedence<A, L>,
        min: usize,
        input: &mut &'input T,
        index: &mut usize,
    ) -> Option<Result<O, ParseError>>
    where
        A: Rule<'input, T, Output = O>,
        L: Levels<'input, T, O>,
    {
        let before = (*input, *index);
        let operands = match self.op.parse_at(input, index) {
            // The operand is an expression of the levels tighter than this one,
            // and no looser than the place where the operator stands.
            Ok(op) if *index != before.1 => expr.expr((level + 1).max(min), input, index).map(|operand| (op, operand)),
            Ok(_) => Err(Fail::NoMatch(ParseError::bare(before.1))),
            Err(err) => Err(Fail::NoMatch(err)),
        };
        match operands {
            Ok((op, operand)) => match folded((self.fold)(op, operand), before.1) {
                Step::Failed(err) => Some(Err(err)),
                Step::Folded(value) | Step::Unmatched(value) => Some(Ok(value)),
            },
            Err(Fail::Refused(err)) => Some(Err(err)),
            Err(Fail::NoMatch(_)) => {
                (*input, *index) = before;
                tracker::moved_to(*index);
                None
            }
        }
    }
}

impl<'input, T: ?Sized, O, R, F, Out> Level<'input, T, O> for Postfix<R, F>
where
    R: Rule<'input, T>,
    F: Fn(O, R::Output) -> Out,
    Out: FoldResult<O>,
{
    #[inline]
    fn suffix<A, L>(
        &self,
        level: usize,
        _expr: &Precedence<A, L>,
        min: usize,
        start: usize,
        lhs: O,
        input: &mut &'input T,
        index: &mut usize,
    ) -> Step<O>
    where
        A: Rule<'input, T, Output = O>,
        L: Levels<'input, T, O>,
    {
        if level < min {
            return Step::Unmatched(lhs);
        }
        let before = (*input, *index);
        match self.op.parse_at(input, index) {
            Ok(op) if *index != before.1 => folded((self.fold)(lhs, op), start),
            _ => {
                (*input, *index) = before;
                tracker::moved_to(*index);
                Step::Unmatched(lhs)
            }
        }
    }
}

/// Implements `Level` for a tuple of operators that share one level (each
/// operator gets the level handed in), or `Levels` for a tuple of levels (the
/// level of each is its place in the tuple). Either way the parts are tried in
/// order.
macro_rules! tuple_of_levels {
    (Level for $($part:ident $field:tt),+) => {
        tuple_of_levels!(@impl Level [level: usize,] $($part $field [level]),+);
    };
    (Levels for $($part:ident $field:tt),+) => {
        tuple_of_levels!(@impl Levels [] $($part $field [$field]),+);
    };
    (@impl $trait:ident [$($level_param:tt)*] $($part:ident $field:tt [$level:expr]),+) => {
        impl<'input, T: ?Sized, O, $($part: Level<'input, T, O>),+> $trait<'input, T, O> for ($($part,)+) {
            #[inline]
            fn prefix<A, L>(
                &self,
                $($level_param)*
                expr: &Precedence<A, L>,
                min: usize,
                input: &mut &'input T,
                index: &mut usize,
            ) -> Option<Result<O, ParseError>>
            where
                A: Rule<'input, T, Output = O>,
                L: Levels<'input, T, O>,
            {
                $(
                    if let Some(result) = self.$field.prefix($level, expr, min, input, index) {
                        return Some(result);
                    }
                )+
                None
            }

            #[inline]
            fn suffix<A, L>(
                &self,
                $($level_param)*
                expr: &Precedence<A, L>,
                min: usize,
                start: usize,
                lhs: O,
                input: &mut &'input T,
                index: &mut usize,
            ) -> Step<O>
            where
                A: Rule<'input, T, Output = O>,
                L: Levels<'input, T, O>,
            {
                $(
                    let lhs = match self.$field.suffix($level, expr, min, start, lhs, input, index) {
                        Step::Unmatched(lhs) => lhs,
                        done => return done,
                    };
                )+
                Step::Unmatched(lhs)
            }
        }
    };
}

tuple_of_levels!(Level for V0 0, V1 1);
tuple_of_levels!(Level for V0 0, V1 1, V2 2);
tuple_of_levels!(Level for V0 0, V1 1, V2 2, V3 3);
tuple_of_levels!(Level for V0 0, V1 1, V2 2, V3 3, V4 4);
tuple_of_levels!(Level for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5);
tuple_of_levels!(Level for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6);
tuple_of_levels!(Level for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6, V7 7);

tuple_of_levels!(Levels for V0 0);
tuple_of_levels!(Levels for V0 0, V1 1);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6, V7 7);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6, V7 7, V8 8);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6, V7 7, V8 8, V9 9);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6, V7 7, V8 8, V9 9, V10 10);
tuple_of_levels!(Levels for V0 0, V1 1, V2 2, V3 3, V4 4, V5 5, V6 6, V7 7, V8 8, V9 9, V10 10, V11 11);

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::TooDeep;
    use crate::{many1, map, not, Options};

    fn binary(a: String, op: &str, b: String) -> String {
        format!("({a}{op}{b})")
    }

    fn unary(op: &str, v: String) -> String {
        format!("{op}{v}")
    }

    fn after(v: String, op: &str) -> String {
        format!("({v}{op})")
    }

    /// Fails for a zero on the right of `/`, and for the letter `z` as the
    /// operand of `!`.
    fn divide(a: String, _: &str, b: String) -> Result<String, String> {
        if b == "0" {
            return Err(format!("{a} / 0"));
        }
        Ok(format!("({a}/{b})"))
    }

    crate::define! {
        grammar Tree<str> {
            Letter -> String from(|c: char| c.to_string()) = 'a'..='z' : '0'..='9';
            Atom -> String = Letter : _ '(', Expr, _ ')';
            pub Expr -> String = precedence(Atom, (
                prefix("~", unary),
                right("=", binary),
                (left("+", binary), left("-", binary)),
                (left("*", binary), left("/", divide)),
                prefix("-", unary),
                right("**", binary),
                postfix("!", after),
            ));
        }
    }

    #[test]
    fn operators_bind_by_level_and_associativity() {
        struct Case {
            input: &'static str,
            want: &'static str,
        }
        let cases = [
            Case { input: "a", want: "a" },
            Case { input: "a+b*c", want: "(a+(b*c))" },
            Case { input: "a*b+c", want: "((a*b)+c)" },
            Case { input: "a-b-c", want: "((a-b)-c)" },
            Case { input: "a-b+c", want: "((a-b)+c)" },
            Case { input: "a=b=c", want: "(a=(b=c))" },
            Case { input: "a=b+c=d", want: "(a=((b+c)=d))" },
            Case { input: "(a+b)*c", want: "((a+b)*c)" },
            // `**` is tighter than the prefix `-`, `!` tighter than both.
            Case { input: "-a**b", want: "-(a**b)" },
            Case { input: "a**-b", want: "(a**-b)" },
            Case { input: "a**b**c", want: "(a**(b**c))" },
            Case { input: "-a!", want: "-(a!)" },
            Case { input: "a!**b!!", want: "((a!)**((b!)!))" },
            Case { input: "a*-b+c", want: "((a*-b)+c)" },
            Case { input: "--a", want: "--a" },
            // `*` is tried before `**`, and gives it back when no operand follows.
            Case { input: "a*b**c", want: "(a*(b**c))" },
            Case { input: "a**b*c", want: "((a**b)*c)" },
            // A prefix operator of the loosest level takes in everything after it,
            // but not, inside an operand, what is looser than that operand.
            Case { input: "~a+b", want: "~(a+b)" },
            Case { input: "a*~b+c", want: "((a*~b)+c)" },
            Case { input: "a=~b=c", want: "(a=~(b=c))" },
        ];
        for case in cases {
            let got = Tree::Expr.parse(case.input).map_err(|err| err.to_string());
            assert_eq!(got.as_deref(), Ok(case.want), "for {:?}", case.input);
        }
    }

    crate::define! {
        grammar Shared<str> {
            Digit -> String from(|c: char| c.to_string()) = '0'..='9';
            Atom -> String = Digit : _ '(', Expr, _ ')';
            pub Expr -> String = precedence(Atom, (
                (left("+", binary), left("-", binary), prefix("-", unary), postfix("?", after)),
                (left("*", binary), prefix("!", unary)),
                right("^", binary),
                (right("=>", binary), prefix("~", unary), postfix("#", after)),
                postfix("'", after),
            ));
        }
    }

    #[test]
    fn prefix_and_postfix_operators_bind_as_pratt_parsers_do() {
        // A prefix operator's operand is an expression of the levels tighter
        // than the operator's own; a postfix operator takes what stands before
        // it at its own level or a tighter one.
        let cases = [
            // On a level shared with infix operators.
            ("-1-2", "(-1-2)"),
            ("-1-2*-2", "(-1-(2*-2))"),
            ("1--2", "(1--2)"),
            ("-1?", "(-1?)"),
            ("1-2?", "((1-2)?)"),
            ("1-2?-3", "(((1-2)?)-3)"),
            ("!2*3", "(!2*3)"),
            ("1+!2*3", "(1+(!2*3))"),
            // A tighter level goes into the operand.
            ("-2^2", "-(2^2)"),
            ("!2^3", "!(2^3)"),
            ("-1'", "-(1')"),
            ("1-2'", "(1-(2'))"),
            // On a right-associative level: the right operand is parsed at the
            // level itself, so a prefix or postfix operator of the level stays
            // inside it.
            ("~1=>2", "(~1=>2)"),
            ("1=>~2=>3", "(1=>(~2=>3))"),
            ("1=>2#", "(1=>(2#))"),
            ("2^1=>2", "(2^(1=>2))"),
            ("2^3^2", "(2^(3^2))"),
            // A prefix operator of a looser level, inside a tighter operand,
            // takes no looser operator.
            ("2*-3+1", "((2*-3)+1)"),
            ("2^-3*1", "((2^-3)*1)"),
        ];
        for (input, want) in cases {
            let got = Shared::Expr.parse(input).map_err(|err| err.to_string());
            assert_eq!(got.as_deref(), Ok(want), "for {input:?}");
        }
    }

    #[test]
    fn an_operator_without_its_operand_is_given_back() {
        struct Case {
            input: &'static str,
            want: (&'static str, &'static str),
        }
        let cases = [
            Case { input: "a+", want: ("a", "+") },
            Case { input: "a+b*", want: ("(a+b)", "*") },
            Case { input: "a+-", want: ("a", "+-") },
            Case { input: "a**", want: ("a", "**") },
            Case { input: "a)", want: ("a", ")") },
        ];
        for case in cases {
            let (tree, rest, index) = Tree::Expr.parse_prefix(case.input).unwrap();
            assert_eq!((tree.as_str(), rest), case.want, "for {:?}", case.input);
            assert_eq!(index, case.input.len() - rest.len(), "for {:?}", case.input);
        }
        let err = Tree::Expr.parse("a+(b").unwrap_err();
        let want = r#"at 4: expected one of "=", "+", "-", "*", "/", "**", "!", ')', found end of input"#;
        assert_eq!(err.to_string(), want);
        let err = Tree::Expr.parse("-").unwrap_err();
        assert_eq!(
            err.to_string(),
            "at 1: expected one of \"~\", \"-\", 'a'..='z', '0'..='9', '(', found end of input"
        );
    }

    #[test]
    fn a_fold_that_fails_ends_the_expression() {
        struct Case {
            input: &'static str,
            message: &'static str,
            rejected: (usize, usize),
        }
        let cases = [
            Case { input: "a/0", message: "at 0: a / 0 (in Expr)", rejected: (0, 3) },
            // Inside an operand: the operator before it is not given back.
            Case { input: "a+b*c/0+d", message: "at 2: (b*c) / 0 (in Expr)", rejected: (2, 7) },
            // Inside parentheses the inner expression is a rule's operand: the
            // outer one gives its operator back, and the refusal still leads.
            Case { input: "a*(b/0)", message: "at 3: b / 0", rejected: (3, 6) },
        ];
        for case in cases {
            let err = Tree::Expr.parse(case.input).unwrap_err();
            assert_eq!(err.to_string(), case.message, "for {:?}", case.input);
            let rejection = err.rejection().unwrap();
            assert_eq!((rejection.index, rejection.end), case.rejected, "for {:?}", case.input);
        }
    }

    #[test]
    fn operators_that_match_nothing() {
        let letter = map('a'..='z', |c: char| c.to_string());
        // Side by side is an operation...
        let juxtaposed =
            precedence(&letter, (left(many1(' '), |a, _, b| binary(a, " ", b)), left("", |a, _, b| binary(a, "", b))));
        assert_eq!(juxtaposed.parse("ab c").unwrap(), "((ab) c)");
        // ...but an empty prefix or postfix operator is none, or it would apply
        // without end.
        let empty = precedence(&letter, (prefix("", |_, v| unary("-", v)), postfix(not('x'), |v, ()| after(v, "!"))));
        assert_eq!(empty.parse("a").unwrap(), "a");
    }

    #[test]
    fn deep_nesting_is_an_error_not_a_crash() {
        let options = Options::new().stack(64 << 10);
        for deep in ["-".repeat(100_000) + "a", "(".repeat(100_000) + "a" + &")".repeat(100_000)] {
            let err = Tree::Expr.parse_with(&deep, &options).unwrap_err();
            assert!(err.cause().unwrap().is::<TooDeep>(), "{err}");
        }
        let mut deep = "a".to_string();
        for _ in 0..10_000 {
            deep.push_str("**a");
        }
        let err = Tree::Expr.parse_with(&deep, &options).unwrap_err();
        assert!(err.cause().unwrap().is::<TooDeep>(), "{err}");
        // Long chains of a left-associative operator do not nest.
        let long = vec!["a"; 10_000].join("+");
        assert!(Tree::Expr.parse_with(&long, &options).is_ok());
    }
}
