// define! at grammar.rs:5:1
#[allow(non_snake_case)]
mod calc {
    #![allow(unused_imports)]
    #![allow(clippy::double_parens, clippy::redundant_closure_call)]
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
        fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input str, index: &'index mut ::lor_vex::__usize) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this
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
                        {
                            (*input, *index) = __before;
                            break 'b;
                        }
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
                        {
                            (*input, *index) = __before;
                            return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                        }
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(), *index))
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
        fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input str, index: &'index mut ::lor_vex::__usize) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let _ = ("min_options: ", 1usize, "max_options:", 1usize);
            'b: {
                let rule = { ::lor_vex::recognize(::lor_vex::many1('0'..='9')) };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: _ = first;
                        return (str::parse::<i64>)(r#arg_0).map_err(|err| {
                            (*input, *index) = __before;
                            ::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name(), *index)
                        });
                    }
                    ::lor_vex::__Err(err) => {
                        {
                            (*input, *index) = __before;
                            return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                        }
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(), *index))
        }
    }
    pub struct Even;
    impl ::lor_vex::NamedRule for Even {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Even))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, str> for Even {
        type Output = u32;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input str, index: &'index mut ::lor_vex::__usize) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let _ = ("min_options: ", 1usize, "max_options:", 1usize);
            'b: {
                let rule = { Digit };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: _ = first;
                        return (even)(r#arg_0).map_err(|err| {
                            (*input, *index) = __before;
                            ::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name(), *index)
                        });
                    }
                    ::lor_vex::__Err(err) => {
                        {
                            (*input, *index) = __before;
                            return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                        }
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(), *index))
        }
    }
    pub struct Small;
    impl ::lor_vex::NamedRule for Small {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Small))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, str> for Small {
        type Output = u32;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input str, index: &'index mut ::lor_vex::__usize) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let _ = ("min_options: ", 1usize, "max_options:", 1usize);
            'b: {
                let rule = { Digit };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: _ = first;
                        return (small)(r#arg_0).map_err(|err| {
                            (*input, *index) = __before;
                            ::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name(), *index)
                        });
                    }
                    ::lor_vex::__Err(err) => {
                        {
                            (*input, *index) = __before;
                            return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                        }
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(), *index))
        }
    }
    pub struct Digit;
    impl ::lor_vex::NamedRule for Digit {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Digit))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, str> for Digit {
        type Output = char;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input str, index: &'index mut ::lor_vex::__usize) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this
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
                        {
                            (*input, *index) = __before;
                            return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                        }
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(), *index))
        }
    }
}

// define! at grammar.rs:15:1
#[allow(non_snake_case)]
mod tokens {
    #![allow(unused_imports)]
    #![allow(clippy::double_parens, clippy::redundant_closure_call)]
    use super::*;
    use ::lor_vex::NamedRule as _;
    pub struct Signs;
    impl ::lor_vex::NamedRule for Signs {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(Signs))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, [Tok]> for Signs {
        type Output = Vec<&'input Tok> ;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input[Tok], index: &'index mut ::lor_vex::__usize) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this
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
                                return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                            }
                        };
                        return ::lor_vex::__Ok((r#arg_0));
                    }
                    ::lor_vex::__Err(err) => {
                        {
                            (*input, *index) = __before;
                            return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                        }
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(), *index))
        }
    }
}

