//! Rules written out token for token the way `define` expands a grammar, so that
//! the runtime is checked against the code it must accept: every runtime item named
//! through `::lor_vex`, the language's prelude too (its hidden re-exports in types,
//! patterns, expressions and macro calls), labelled blocks per alternative,
//! `__before` restores, boxed causes of every kind, and the closing exhausted-input
//! error.
//!
//! The grammar, in the macro's terms:
//!
//! ```text
//! Sum: (i64, Option<i64>) = Num, _'+', Num : Num
//! Num: i64 = try_from(str::parse::<i64>) recognize(many1('0'..='9'))
//! Even: u32 = try_from(even) Digit            (error type &'static str)
//! Small: u32 = try_from(small) Digit          (error type String)
//! Digit: char = '0'..='9'
//! Signs over [Tok]: Vec<&Tok> = many1(token(Tok::Plus)), _Eof
//! ```

// The expansion's own shape trips these lints (`let x: _`, the parenthesised
// argument list of a mapping call); they are kept as the macro writes them.
#![allow(clippy::let_with_type_underscore, clippy::double_parens)]

mod calc {
    use super::*;
    use ::lor_vex::NamedRule as _;

    pub struct Sum;
    impl ::lor_vex::NamedRule for Sum {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Sum))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, str> for Sum {
        type Output = (i64, Option<i64>);
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input str,
            index: &'index mut ::lor_vex::__usize,
        ) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this,
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let r#arg_1 = ::lor_vex::__None;
            let _ = ("min_options: ", 1usize, "max_options:", 2usize);
            'b: {
                let rule = { Num };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: i64 = first;
                        let rule = { '+' };
                        if let ::lor_vex::__Err(err) = ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                            {
                                (*input, *index) = __before;
                                break 'b;
                            }
                        };
                        let rule = { Num };
                        let r#arg_1 = match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                            ::lor_vex::__Ok(val) => ::lor_vex::__Some(val),
                            ::lor_vex::__Err(err) => {
                                (*input, *index) = __before;
                                break 'b;
                            }
                        };
                        return ::lor_vex::__Ok((r#arg_0, r#arg_1));
                    }
                    ::lor_vex::__Err(err) => {
                        (*input, *index) = __before;
                        break 'b;
                    }
                }
            }
            'b: {
                let rule = { Num };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: i64 = first;
                        return ::lor_vex::__Ok((r#arg_0, r#arg_1));
                    }
                    ::lor_vex::__Err(err) => {
                        (*input, *index) = __before;
                        return ::lor_vex::__Err(::lor_vex::ParseError::new(
                            ::lor_vex::__Some(::lor_vex::Box::new(err)),
                            rule.name().or(self.name()),
                            *index,
                        ));
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(
                ::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)),
                self.name(),
                *index,
            ))
        }
    }

    pub struct Num;
    impl ::lor_vex::NamedRule for Num {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Num))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, str> for Num {
        type Output = i64;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input str,
            index: &'index mut ::lor_vex::__usize,
        ) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this,
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let _ = ("min_options: ", 1usize, "max_options:", 1usize);
            'b: {
                let rule = { ::lor_vex::recognize(::lor_vex::many1('0'..='9')) };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: _ = first;
                        return (str::parse::<i64>)((r#arg_0)).map_err(|err| {
                            (*input, *index) = __before;
                            ::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name(), *index)
                        });
                    }
                    ::lor_vex::__Err(err) => {
                        (*input, *index) = __before;
                        return ::lor_vex::__Err(::lor_vex::ParseError::new(
                            ::lor_vex::__Some(::lor_vex::Box::new(err)),
                            rule.name().or(self.name()),
                            *index,
                        ));
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(
                ::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)),
                self.name(),
                *index,
            ))
        }
    }

    /// Expands a one-element rule over `Digit` whose try_from function is `$f`.
    macro_rules! digit_mapped {
        ($rule:ident, $f:path) => {
            pub struct $rule;
            impl ::lor_vex::NamedRule for $rule {
                fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
                    ::lor_vex::__Some(::lor_vex::__stringify!($rule))
                }
            }
            impl<'input> ::lor_vex::Rule<'input, str> for $rule {
                type Output = u32;
                #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
                fn parse_at<'cursor, 'this, 'index>(
                    &'this self,
                    input: &'cursor mut &'input str,
                    index: &'index mut ::lor_vex::__usize,
                ) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
                where
                    'input: 'this,
                {
                    #[allow(unused)]
                    let __before = (*input, *index);
                    let _ = ("min_options: ", 1usize, "max_options:", 1usize);
                    'b: {
                        let rule = { Digit };
                        match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                            ::lor_vex::__Ok(first) => {
                                let arg_0: _ = first;
                                return ($f)((r#arg_0)).map_err(|err| {
                                    (*input, *index) = __before;
                                    ::lor_vex::ParseError::new(
                                        ::lor_vex::__Some(::lor_vex::Box::new(err)),
                                        rule.name(),
                                        *index,
                                    )
                                });
                            }
                            ::lor_vex::__Err(err) => {
                                (*input, *index) = __before;
                                return ::lor_vex::__Err(::lor_vex::ParseError::new(
                                    ::lor_vex::__Some(::lor_vex::Box::new(err)),
                                    rule.name().or(self.name()),
                                    *index,
                                ));
                            }
                        }
                    }
                    ::lor_vex::__Err(::lor_vex::ParseError::new(
                        ::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)),
                        self.name(),
                        *index,
                    ))
                }
            }
        };
    }
    digit_mapped!(Even, even);
    digit_mapped!(Small, small);

    pub struct Digit;
    impl ::lor_vex::NamedRule for Digit {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Digit))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, str> for Digit {
        type Output = char;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input str,
            index: &'index mut ::lor_vex::__usize,
        ) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this,
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let _ = ("min_options: ", 1usize, "max_options:", 1usize);
            'b: {
                let rule = { '0'..='9' };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: char = first;
                        return ::lor_vex::__Ok((r#arg_0));
                    }
                    ::lor_vex::__Err(err) => {
                        (*input, *index) = __before;
                        return ::lor_vex::__Err(::lor_vex::ParseError::new(
                            ::lor_vex::__Some(::lor_vex::Box::new(err)),
                            rule.name().or(self.name()),
                            *index,
                        ));
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(
                ::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)),
                self.name(),
                *index,
            ))
        }
    }

    pub struct Signs;
    impl ::lor_vex::NamedRule for Signs {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Signs))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, [Tok]> for Signs {
        type Output = Vec<&'input Tok>;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(
            &'this self,
            input: &'cursor mut &'input [Tok],
            index: &'index mut ::lor_vex::__usize,
        ) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this,
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let _ = ("min_options: ", 1usize, "max_options:", 1usize);
            'b: {
                let rule = { ::lor_vex::many1(::lor_vex::token(Tok::Plus)) };
                match ::lor_vex::Rule::<'input, [Tok]>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: Vec<&'input Tok> = first;
                        let rule = { ::lor_vex::Eof };
                        if let ::lor_vex::__Err(err) = ::lor_vex::Rule::<'input, [Tok]>::parse_at(&rule, input, index) {
                            {
                                (*input, *index) = __before;
                                return ::lor_vex::__Err(::lor_vex::ParseError::new(
                                    ::lor_vex::__Some(::lor_vex::Box::new(err)),
                                    rule.name().or(self.name()),
                                    *index,
                                ));
                            }
                        };
                        return ::lor_vex::__Ok((r#arg_0));
                    }
                    ::lor_vex::__Err(err) => {
                        (*input, *index) = __before;
                        return ::lor_vex::__Err(::lor_vex::ParseError::new(
                            ::lor_vex::__Some(::lor_vex::Box::new(err)),
                            rule.name().or(self.name()),
                            *index,
                        ));
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(
                ::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)),
                self.name(),
                *index,
            ))
        }
    }
}

#[derive(Debug, PartialEq)]
pub enum Tok {
    Plus,
    Minus,
}

fn even(c: char) -> Result<u32, &'static str> {
    let digit = c.to_digit(10).unwrap_or(1);
    if digit.is_multiple_of(2) {
        Ok(digit)
    } else {
        Err("odd digit")
    }
}

fn small(c: char) -> Result<u32, String> {
    let digit = c.to_digit(10).unwrap_or(9);
    if digit < 5 {
        Ok(digit)
    } else {
        Err(format!("{digit} is not below 5"))
    }
}

use lor_vex::Rule;

#[test]
fn alternatives_backtrack_and_yield_optional_outputs() {
    struct Case {
        input: &'static str,
        want: (i64, Option<i64>),
        rest: &'static str,
    }
    let cases = [
        Case { input: "1+2", want: (1, Some(2)), rest: "" },
        Case { input: "12+345;", want: (12, Some(345)), rest: ";" },
        // The first alternative fails after "7+": the second starts again at 0.
        Case { input: "7+", want: (7, None), rest: "+" },
        Case { input: "7+x", want: (7, None), rest: "+x" },
        Case { input: "7", want: (7, None), rest: "" },
    ];
    for case in cases {
        let (output, rest, index) = calc::Sum.parse_prefix(case.input).unwrap();
        assert_eq!(output, case.want, "for {:?}", case.input);
        assert_eq!(rest, case.rest, "for {:?}", case.input);
        assert_eq!(index, case.input.len() - case.rest.len(), "for {:?}", case.input);
    }
}

#[test]
fn errors_name_the_failing_element_and_keep_the_cause() {
    struct Case {
        input: &'static str,
        chain: &'static str,
        message: &'static str,
    }
    let cases = [
        // The last alternative's element Num fails: named Num, at Sum's start.
        Case {
            input: "x",
            chain: "Num at 0: expected '0'..='9', found 'x'",
            message: "at 0: expected '0'..='9', found 'x' (in Num)",
        },
        Case {
            input: "",
            chain: "Num at 0: expected '0'..='9', found end of input",
            message: "at 0: expected '0'..='9', found end of input (in Num)",
        },
        // Num's try_from error is named after its element's rule value, which has no
        // name; that link adds nothing to Num's own, so it is not shown. The
        // rejection ends where the digits stopped, as far as the failed attempt at
        // one more digit, which came before it: so it leads.
        Case {
            input: "99999999999999999999",
            chain: "Num at 0: number too large to fit in target type",
            message: "at 0: number too large to fit in target type (in Num)",
        },
    ];
    for case in cases {
        let err = calc::Sum.parse_prefix(case.input).unwrap_err();
        assert_eq!(format!("{err:#}"), case.chain, "for {:?}", case.input);
        assert_eq!(err.to_string(), case.message, "for {:?}", case.input);
        assert_eq!(err.index(), 0, "for {:?}", case.input);
    }
}

#[test]
fn try_from_errors_of_every_kind_are_boxed() {
    assert_eq!(calc::Even.parse("4").unwrap(), 4);
    let err = calc::Even.parse("3").unwrap_err();
    assert_eq!(err.name(), Some("Digit"));
    assert_eq!(format!("{err:#}"), "Digit at 0: odd digit");
    assert_eq!(err.to_string(), "at 0: odd digit (in Digit)");
    let rejection = err.rejection().unwrap();
    assert_eq!((rejection.index, rejection.end, rejection.message.as_str()), (0, 1, "odd digit"));

    assert_eq!(calc::Small.parse("2").unwrap(), 2);
    let err = calc::Small.parse("8").unwrap_err();
    assert_eq!(format!("{err:#}"), "Digit at 0: 8 is not below 5");
    assert_eq!(err.to_string(), "at 0: 8 is not below 5 (in Digit)");

    // Leftover input after a complete rule.
    let err = calc::Small.parse("23").unwrap_err();
    assert_eq!(format!("{err:#}"), "Small at 1: expected end of input, found '3'");
    assert_eq!(err.to_string(), "at 1: expected end of input, found '3' (in Small)");
}

#[test]
fn the_position_is_where_the_rule_started() {
    // Sum starts at 3 within the whole input; its error is at 3, the innermost at 3.
    let mut input = "x";
    let mut index = 3;
    let err = calc::Sum.parse_at(&mut input, &mut index).unwrap_err();
    assert_eq!(err.index(), 3);
    assert_eq!(err.innermost().index(), 3);
    assert_eq!(err.chain().count(), 3, "Sum's error, Num's error, the range's error");
}

#[test]
fn token_input_works_the_same_way() {
    let tokens = [Tok::Plus, Tok::Plus];
    assert_eq!(calc::Signs.parse(&tokens[..]).unwrap(), [&Tok::Plus, &Tok::Plus]);

    let err = calc::Signs.parse(&[Tok::Plus, Tok::Minus][..]).unwrap_err();
    assert_eq!(format!("{err:#}"), "Signs at 0: at 1: expected end of input, found a token");
    assert_eq!(err.innermost().index(), 1);
    // One more sign could have come where the end of input was expected.
    assert_eq!(err.to_string(), "at 1: expected one of a matching token, end of input, found a token (in Signs)");

    let err = calc::Signs.parse(&[Tok::Minus][..]).unwrap_err();
    assert_eq!(format!("{err:#}"), "Signs at 0: expected a matching token, found a token");
    assert_eq!(err.to_string(), "at 0: expected a matching token, found a token (in Signs)");
}
