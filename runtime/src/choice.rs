//! [`choice`]: ordered choice between rules inside one element.

use crate::parse_error::ParseError;
use crate::rule::{NamedRule, Rule};
use crate::{stack, tracker};

/// Matches the first of several rules that matches; made by [`choice`].
///
/// ```
/// use lor_vex::{choice, Choice, Rule};
///
/// let sign: Choice<(char, char)> = choice(('+', '-'));
/// assert_eq!(sign.parse("-").unwrap(), '-');
/// ```
#[derive(Debug, Clone, Copy)]
pub struct Choice<T>(T);

/// A rule that tries the rules of a tuple in order, each from where it started,
/// and yields the output of the first that matches: the alternatives of a rule,
/// written inside one element. The rules must have the same output type; tuples
/// of 2 to 12 rules are choices.
///
/// When none matches, every alternative's failures are recorded by the parse, as
/// a rule's alternatives are, so the error of [`Rule::parse`] reports all that
/// they expected at the furthest position. The error's chain, like a rule's, is
/// that of the last alternative; a choice has no name of its own.
///
/// ```
/// use lor_vex::{choice, many0, recognize, Rule};
///
/// lor_vex::define! {
///     grammar Units<str> {
///         Number -> &'input str = lor_vex::recognize(lor_vex::many1('0'..='9'));
///         /// A number and a unit; the unit is chosen inline.
///         pub Length -> (&'input str, &'input str) = Number, lor_vex::choice(("mm", "cm", "m", "km"));
///     }
/// }
///
/// assert_eq!(Units::Length.parse("12cm").unwrap(), ("12", "cm"));
/// // "m" comes before "km", but "k" matches neither it nor the two before.
/// assert_eq!(Units::Length.parse("3km").unwrap(), ("3", "km"));
/// let err = Units::Length.parse("4in").unwrap_err();
/// assert_eq!(err.to_string(), "at 1: expected one of '0'..='9', \"mm\", \"cm\", \"m\", \"km\", found 'i' (in Length)");
///
/// // Outside a grammar too: the first alternative that matches wins.
/// let word = choice((recognize(many0('a')), "b"));
/// assert_eq!(word.parse_prefix("b").unwrap().0, "");
/// ```
pub fn choice<T>(rules: T) -> Choice<T> {
    Choice(rules)
}

impl<T> NamedRule for Choice<T> {
    #[inline]
    fn name(&self) -> Option<&'static str> {
        None
    }
}

/// The body of a choice's `parse_at` or `skip_at` (`$method`): every rule but
/// the last is tried and its failure undone; the last one's result is the
/// choice's.
macro_rules! choice_body {
    ($this:ident, $input:ident, $index:ident, $method:ident; $($field:tt),+; $last_field:tt) => {{
        let before = (*$input, *$index);
        $(
            if let Ok(output) = ($this.0).$field.$method($input, $index) {
                return Ok(output);
            }
            (*$input, *$index) = before;
            tracker::moved_to(*$index);
        )+
        ($this.0).$last_field.$method($input, $index)
    }};
}

/// Implements `Rule` for the choice of a tuple.
macro_rules! choice_rule {
    ($first:ident $first_field:tt $(, $rule:ident $field:tt)*; $last:ident $last_field:tt) => {
        impl<'input, T: ?Sized, $first, $($rule,)* $last> Rule<'input, T> for Choice<($first, $($rule,)* $last)>
        where
            $first: Rule<'input, T>,
            $($rule: Rule<'input, T, Output = $first::Output>,)*
            $last: Rule<'input, T, Output = $first::Output>,
        {
            type Output = $first::Output;

            #[inline]
            fn parse_at<'cursor, 'this, 'index>(
                &'this self,
                input: &'cursor mut &'input T,
                index: &'index mut usize,
            ) -> Result<Self::Output, ParseError>
            where
                'input: 'this,
            {
                stack::guard(*index);
                choice_body!(self, input, index, parse_at; $first_field $(, $field)*; $last_field)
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
                stack::guard(*index);
                choice_body!(self, input, index, skip_at; $first_field $(, $field)*; $last_field)
            }
        }
    };
}

choice_rule!(A 0; B 1);
choice_rule!(A 0, B 1; C 2);
choice_rule!(A 0, B 1, C 2; D 3);
choice_rule!(A 0, B 1, C 2, D 3; E 4);
choice_rule!(A 0, B 1, C 2, D 3, E 4; F 5);
choice_rule!(A 0, B 1, C 2, D 3, E 4, F 5; G 6);
choice_rule!(A 0, B 1, C 2, D 3, E 4, F 5, G 6; H 7);
choice_rule!(A 0, B 1, C 2, D 3, E 4, F 5, G 6, H 7; I 8);
choice_rule!(A 0, B 1, C 2, D 3, E 4, F 5, G 6, H 7, I 8; J 9);
choice_rule!(A 0, B 1, C 2, D 3, E 4, F 5, G 6, H 7, I 8, J 9; K 10);
choice_rule!(A 0, B 1, C 2, D 3, E 4, F 5, G 6, H 7, I 8, J 9, K 10; L 11);

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::{Expected, Found};
    use crate::{many1, named, opt, quiet, recognize, token};

    #[test]
    fn choice_takes_the_first_match_from_the_same_start() {
        struct Case {
            input: &'static str,
            want: Result<(&'static str, usize), usize>,
        }
        // The first alternative consumes "ab" before it fails at 'c': the second
        // must start again at the beginning.
        let rule = choice((("a", "b", "c"), ("a", "b", "d"), ("a", "", "")));
        let cases = [
            Case { input: "abc", want: Ok(("c", 13)) },
            Case { input: "abd", want: Ok(("d", 13)) },
            Case { input: "abx", want: Ok(("", 11)) },
            Case { input: "x", want: Err(10) },
        ];
        for case in cases {
            let mut input = case.input;
            let mut index = 10;
            let got =
                rule.parse_at(&mut input, &mut index).map(|(_, _, last)| (last, index)).map_err(|err| err.index());
            assert_eq!(got, case.want, "for {:?}", case.input);
        }
    }

    /// The furthest failure of parsing all of `input` with `rule`, which must fail.
    fn furthest_of<T, R>(rule: &R, input: &'static T) -> (usize, Vec<Expected>, Found)
    where
        T: crate::Input + ?Sized,
        R: Rule<'static, T>,
    {
        let err = rule.parse(input).err().expect("a failure");
        let furthest = err.furthest().expect("a furthest failure");
        (furthest.index, furthest.expected.clone(), furthest.found)
    }

    #[test]
    fn choice_reports_what_every_alternative_expected() {
        use Expected::{Char, CharRange, Class, Literal};
        struct Case {
            what: &'static str,
            got: (usize, Vec<Expected>, Found),
            want: (usize, &'static [Expected], Found),
        }
        let twelve = choice(("a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", recognize(("l", "m"))));
        let letters: &[Expected] = &[
            Literal("a"),
            Literal("b"),
            Literal("c"),
            Literal("d"),
            Literal("e"),
            Literal("f"),
            Literal("g"),
            Literal("h"),
            Literal("i"),
            Literal("j"),
            Literal("k"),
            Literal("l"),
        ];
        let digits_or_x = ('(', choice((many1('0'..='9'), many1(named("Letter", 'x')))), ')');
        let cases = [
            Case { what: "twelve", got: furthest_of(&twelve, "z"), want: (0, letters, Found::Char('z')) },
            // The last alternative got further: what was expected there only.
            Case {
                what: "twelve, further",
                got: furthest_of(&twelve, "lz"),
                want: (1, &[Literal("m")], Found::Char('z')),
            },
            Case {
                what: "after an element",
                got: furthest_of(&digits_or_x, "(-"),
                want: (1, &[CharRange('0', '9'), Char('x')], Found::Char('-')),
            },
            // An alternative that matched, then the element after the choice failed.
            Case {
                what: "after a match",
                got: furthest_of(&digits_or_x, "(12x"),
                want: (3, &[CharRange('0', '9'), Char(')')], Found::Char('x')),
            },
            Case {
                what: "tokens",
                got: furthest_of(&choice((token(1), token(2).describe("two"))), &[3][..]),
                want: (0, &[Expected::Token, Class("two")], Found::TokenAt(0)),
            },
            // A choice that is optional: it failed at 0, and so did what follows it.
            Case {
                what: "optional",
                got: furthest_of(&(opt(choice(('a', 'b'))), 'c'), "d"),
                want: (0, &[Char('a'), Char('b'), Char('c')], Found::Char('d')),
            },
        ];
        for case in cases {
            let (index, expected, found) = case.got;
            assert_eq!((index, expected.as_slice(), found), case.want, "{}", case.what);
        }
    }

    #[test]
    fn skipping_a_choice_moves_as_parsing_it_does() {
        // The alternatives' own skip_at (repetitions that build no vector) must
        // leave the cursor where their parse_at does, and fail where it fails.
        let rule = choice(((many1('a'), many1('b')), (many1('a'), many1('c')), (many1('x'), many1('d'))));
        for input in ["abbx", "aac", "xddd", "aa", "xa", "d", ""] {
            let (mut parsed, mut skipped) = (input, input);
            let (mut at, mut skip_at) = (3, 3);
            let parse = rule.parse_at(&mut parsed, &mut at).map(drop).map_err(|err| err.index());
            let skip = rule.skip_at(&mut skipped, &mut skip_at).map_err(|err| err.index());
            assert_eq!(skip, parse, "for {input:?}");
            if parse.is_ok() {
                assert_eq!((skipped, skip_at), (parsed, at), "for {input:?}");
            }
            let recognized = recognize(crate::spanned(&rule)).parse_prefix(input).map(|(text, _, _)| text);
            let wanted = rule.parse_prefix(input).map(|(_, rest, _)| &input[..input.len() - rest.len()]);
            assert_eq!(
                recognized.map_err(|err| err.to_string()),
                wanted.map_err(|err| err.to_string()),
                "for {input:?}"
            );
        }
    }

    #[test]
    fn choice_errors_are_the_last_alternatives() {
        // The chain of a choice is its last alternative's, under no name of its own.
        let rule = choice((named("Number", many1('0'..='9')), named("Word", many1('a'..='z'))));
        assert_eq!(rule.name(), None);
        let err = rule.parse("-").unwrap_err();
        assert_eq!(format!("{err:#}"), "at 0: expected 'a'..='z', found '-'");
        assert_eq!(err.to_string(), "at 0: expected one of '0'..='9', 'a'..='z', found '-'");
        // Unrecorded alternatives add nothing.
        let err = ('(', quiet(choice(('a', 'b'))), ')').parse("(z").unwrap_err();
        assert_eq!(err.to_string(), "at 1: expected 'b', found 'z'");
    }
}
