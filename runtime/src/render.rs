//! Errors for end users. [`ParseError::render`] shows the error of a parse of
//! text as a short report: `line:column: message`, the line of the source (a
//! window of it, when it is long), and a caret under the column, or `^^^^`
//! under what a rejected rule matched. The error of a token grammar finds tokens, which this
//! crate cannot show by itself; [`ParseError::display_tokens`] and
//! [`ParseError::render_tokens`] show them with their `Debug`, given the tokens.

mod width;
mod window;

use std::fmt;

use crate::errors::{self, Found};
use crate::line_col::line_col;
use crate::parse_error::{Lead, ParseError};

/// Shows what was found, a token of `tokens` by its `Debug`.
fn show_token<T: fmt::Debug>(tokens: &[T], found: Found, f: &mut fmt::Formatter<'_>) -> fmt::Result {
    match found {
        Found::TokenAt(at) => match tokens.get(at) {
            Some(token) => write!(f, "{token:?}"),
            None => errors::show_found(found, f),
        },
        other => errors::show_found(other, f),
    }
}

impl ParseError {
    /// The error as a report for the end user of a parser of text: the position
    /// of the error's [lead](ParseError::lead) as `line:column` (see
    /// [`line_col`]) and its [message](ParseError::message), then the line of
    /// `text` it is on, then a caret under the column:
    ///
    /// ```text
    /// 3:7: expected '=', found ':' (in Entry)
    /// name: value
    ///       ^
    /// ```
    ///
    /// `text` is the input that was parsed. The lines end without a line break
    /// after the caret. A tab before the column is kept in the caret's line, so
    /// the caret stands under its character where tabs are wider than a space;
    /// a wide character (CJK, emoji) takes two columns there, a combining mark
    /// none, every other character one. Where a rule's match was rejected
    /// (a `try_from` mapping's error, a fold of [`precedence`](fn@crate::precedence)
    /// that failed), the report underlines what the rule matched, `^^^^^`, to
    /// the end of its line at most and without the white space at its end.
    ///
    /// A line wider than 100 columns is shown as a window of 100 around the
    /// caret, at most 50 of them before it, with `...` where it was cut; so the
    /// report of an error in a 10 MiB line of minified JSON is a few hundred
    /// bytes. The column in the position still counts from the line's start.
    /// [`Render::origin`] puts a name, such as the file's, before the position.
    ///
    /// ```
    /// use lor_vex::Rule;
    ///
    /// lor_vex::define! {
    ///     grammar Lines<str> {
    ///         Word -> &'input str = lor_vex::recognize(lor_vex::many1('a'..='z'));
    ///         pub Words -> Vec<&'input str> = lor_vex::sep_by(Word, '\n');
    ///     }
    /// }
    ///
    /// let source = "one\ntwo\nth3ee";
    /// let err = Lines::Words.parse(source).unwrap_err();
    /// assert_eq!(
    ///     err.render(source).to_string(),
    ///     "3:3: expected one of 'a'..='z', '\\n', end of input, found '3'\nth3ee\n  ^"
    /// );
    /// assert_eq!(
    ///     err.render(source).origin("words.txt").to_string(),
    ///     "words.txt:3:3: expected one of 'a'..='z', '\\n', end of input, found '3'\nth3ee\n  ^"
    /// );
    /// ```
    pub fn render<'a>(&'a self, text: &'a str) -> Render<'a> {
        let (offset, end) = match self.lead() {
            Lead::Rejected(rejection) => (rejection.index, rejection.end),
            lead => (lead.index(), lead.index()),
        };
        Render { error: self, text, offset, end, origin: None, tokens: None }
    }

    /// The error of a parse of tokens as a report for the end user, in the text
    /// that the tokens were read from: as [`ParseError::render`] shows an error
    /// of text, with the message of [`ParseError::display_tokens`].
    ///
    /// `tokens` is the input that was parsed and `text` the source they were
    /// made from; `offset` gives the byte offset in `text` where a token starts.
    /// The report stands at the token at the lead's position, or, when the lead
    /// is at the end of the tokens, right after the last character of `text`
    /// that is not white space.
    ///
    /// ```
    /// use lor_vex::{token, token_if, Rule};
    ///
    /// #[derive(Debug, PartialEq)]
    /// enum Kind {
    ///     Num(i64),
    ///     Plus,
    /// }
    ///
    /// /// A token and the byte offset where it starts in the source.
    /// struct Token(Kind, usize);
    ///
    /// impl PartialEq<Kind> for Token {
    ///     fn eq(&self, kind: &Kind) -> bool {
    ///         self.0 == *kind
    ///     }
    /// }
    ///
    /// let number = token_if(|t: &Token| matches!(t.0, Kind::Num(_))).describe("a number");
    /// let sum = (&number, lor_vex::many0((token(Kind::Plus), &number)));
    ///
    /// let source = "1 +\n2 3";
    /// let tokens = [Token(Kind::Num(1), 0), Token(Kind::Plus, 2), Token(Kind::Num(2), 4), Token(Kind::Num(3), 6)];
    /// let err = sum.parse(&tokens[..]).unwrap_err();
    /// # impl std::fmt::Debug for Token {
    /// #     fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
    /// #         self.0.fmt(f)
    /// #     }
    /// # }
    /// assert_eq!(
    ///     err.render_tokens(source, &tokens, |token| token.1).to_string(),
    ///     "2:3: expected one of a matching token, end of input, found Num(3)\n2 3\n  ^"
    /// );
    /// ```
    pub fn render_tokens<'a, T: fmt::Debug>(
        &'a self,
        text: &'a str,
        tokens: &'a [T],
        offset: impl Fn(&T) -> usize,
    ) -> Render<'a, T> {
        let at_token = |index: usize| tokens.get(index).map_or(text.trim_end().len(), &offset);
        let (at, end) = match self.lead() {
            // To the start of the token after the rejected ones: the white
            // space before it is not underlined.
            Lead::Rejected(rejection) if rejection.end > rejection.index => {
                (at_token(rejection.index), at_token(rejection.end))
            }
            lead => (at_token(lead.index()), at_token(lead.index())),
        };
        Render { error: self, text, offset: at, end, origin: None, tokens: Some(tokens) }
    }

    /// Displays the error like its `Display`, alternate form included, with each
    /// token that a primitive found shown by its `Debug`: `found Num(3)` instead
    /// of `found a token`. `tokens` is the input that was parsed.
    ///
    /// The rules of this crate report where the token they found is
    /// ([`Found::TokenAt`]); a hand-written rule that reports [`Found::Token`]
    /// still shows "a token".
    ///
    /// ```
    /// use lor_vex::{token, token_if, Rule};
    ///
    /// #[derive(Debug, PartialEq)]
    /// enum Tok {
    ///     Num(i64),
    ///     Plus,
    /// }
    ///
    /// let number = token_if(|t: &Tok| matches!(t, Tok::Num(_))).describe("a number");
    /// let sum = (&number, token(Tok::Plus).describe("'+'"), &number);
    ///
    /// let tokens = [Tok::Num(1), Tok::Plus, Tok::Plus];
    /// let err = sum.parse(&tokens[..]).unwrap_err();
    /// assert_eq!(err.to_string(), "at 2: expected a number, found a token");
    /// assert_eq!(err.display_tokens(&tokens).to_string(), "at 2: expected a number, found Plus");
    /// assert_eq!(format!("{:#}", err.display_tokens(&tokens)), "at 2: expected a number, found Plus");
    /// ```
    ///
    /// The tokens need `Debug` here only, where they are shown: the rules parse
    /// tokens of any type.
    ///
    /// [`Found::TokenAt`]: crate::errors::Found::TokenAt
    /// [`Found::Token`]: crate::errors::Found::Token
    pub fn display_tokens<'a, T: fmt::Debug>(&'a self, tokens: &'a [T]) -> DisplayTokens<'a, T> {
        DisplayTokens { error: self, tokens }
    }
}

/// A [`ParseError`] as a report for the end user: see [`ParseError::render`] and
/// [`ParseError::render_tokens`]. `T` is the type of the tokens that the report
/// shows, if any.
///
/// ```
/// use lor_vex::{ParseError, Render};
///
/// let error = ParseError::new(Some(lor_vex::Box::new("unknown key")), None, 6);
/// let report: Render<'_> = error.render("[a]\nkye = 1").origin("app.ini");
/// assert_eq!(report.to_string(), "app.ini:2:3: unknown key\nkye = 1\n  ^");
/// ```
#[derive(Debug)]
pub struct Render<'a, T = ()> {
    error: &'a ParseError,
    text: &'a str,
    /// The byte offset in `text` of the report.
    offset: usize,
    /// Where the span it underlines ends (`offset` for a caret alone).
    end: usize,
    origin: Option<&'a str>,
    tokens: Option<&'a [T]>,
}

impl<T> Clone for Render<'_, T> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<T> Copy for Render<'_, T> {}

impl<'a, T> Render<'a, T> {
    /// The same report, with `origin` (a file name, say) and `:` before the
    /// position: `app.ini:2:3: unknown key`.
    pub fn origin(self, origin: &'a str) -> Render<'a, T> {
        Render { origin: Some(origin), ..self }
    }
}

impl<T: fmt::Debug> fmt::Display for Render<'_, T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let at = line_col(self.text, self.offset);
        if let Some(origin) = self.origin {
            write!(f, "{origin}:")?;
        }
        write!(f, "{at}: ")?;
        match self.tokens {
            Some(tokens) => self.error.message().write(f, &|found, f| show_token(tokens, found, f))?,
            None => self.error.message().write(f, &errors::show_found)?,
        }
        window::write_line_and_marks(f, self.text, self.offset, self.end)
    }
}

/// A [`ParseError`] displayed with the tokens it found; see
/// [`ParseError::display_tokens`].
///
/// ```
/// use lor_vex::{DisplayTokens, Rule};
///
/// let err = lor_vex::token('+').parse(&['-'][..]).unwrap_err();
/// let shown: DisplayTokens<'_, char> = err.display_tokens(&['-']);
/// assert_eq!(shown.to_string(), "at 0: expected a matching token, found '-'");
/// ```
#[derive(Debug)]
pub struct DisplayTokens<'a, T> {
    error: &'a ParseError,
    tokens: &'a [T],
}

impl<T> Clone for DisplayTokens<'_, T> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<T> Copy for DisplayTokens<'_, T> {}

impl<T: fmt::Debug> fmt::Display for DisplayTokens<'_, T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let tokens = self.tokens;
        self.error.write(f, &|index, f| write!(f, "{index}"), &|found, f| show_token(tokens, found, f))
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::{Expected, Mismatch};
    use crate::{many0, many1, token, Box, Rule};

    #[test]
    fn render_shows_the_line_and_a_caret_under_the_column() {
        struct Case {
            text: &'static str,
            index: usize,
            want: &'static str,
        }
        let cases = [
            Case { text: "abc", index: 1, want: "1:2: boom\nabc\n ^" },
            Case { text: "abc", index: 0, want: "1:1: boom\nabc\n^" },
            // The middle line of three, without the others.
            Case { text: "one\ntwo\nthree", index: 5, want: "2:2: boom\ntwo\n ^" },
            // At the line break: after the line's last character.
            Case { text: "one\ntwo", index: 3, want: "1:4: boom\none\n   ^" },
            // After a final line break: the empty line after it.
            Case { text: "one\n", index: 4, want: "2:1: boom\n\n^" },
            Case { text: "", index: 0, want: "1:1: boom\n\n^" },
            // Past the end counts as the end.
            Case { text: "ab", index: 9, want: "1:3: boom\nab\n  ^" },
            // A carriage return before the line break is not shown.
            Case { text: "a\r\nbc\r\n", index: 4, want: "2:2: boom\nbc\n ^" },
            Case { text: "ab\r\n", index: 2, want: "1:3: boom\nab\n  ^" },
            // Columns count characters, not bytes; tabs are kept.
            Case { text: "é\tx=", index: 4, want: "1:4: boom\né\tx=\n \t ^" },
            // Inside a character: at its start.
            Case { text: "aé", index: 2, want: "1:2: boom\naé\n ^" },
        ];
        for case in cases {
            let error = ParseError::new(Some(Box::new("boom")), None, case.index);
            assert_eq!(error.render(case.text).to_string(), case.want, "{:?} at {}", case.text, case.index);
        }
        let error = ParseError::new(Some(Box::new("boom")), None, 2);
        assert_eq!(error.render("ab").origin("<arg 1>").to_string(), "<arg 1>:1:3: boom\nab\n  ^");
    }

    #[test]
    fn a_long_line_shows_a_window_around_the_caret() {
        struct Case {
            what: &'static str,
            text: String,
            index: usize,
            want: String,
        }
        let a = |n: usize| "a".repeat(n);
        let spaces = |n: usize| " ".repeat(n);
        let mut marked = a(200);
        marked.replace_range(120..121, "X");
        let wide = "中".repeat(150);
        let cases = [
            Case {
                what: "as wide as the window",
                text: a(100),
                index: 99,
                want: format!("1:100: boom\n{}\n{}^", a(100), spaces(99)),
            },
            Case { what: "cut on the right", text: a(101), index: 0, want: format!("1:1: boom\n{}...\n^", a(100)) },
            Case {
                what: "cut on both sides",
                text: marked.clone(),
                index: 120,
                want: format!("1:121: boom\n...{}X{}...\n{}^", a(50), a(49), spaces(53)),
            },
            Case {
                what: "at the end of the line",
                text: a(200),
                index: 200,
                want: format!("1:201: boom\n...{}\n{}^", a(100), spaces(103)),
            },
            Case {
                what: "near the end: the window ends with the line",
                text: a(200),
                index: 180,
                want: format!("1:181: boom\n...{}\n{}^", a(100), spaces(83)),
            },
            Case {
                what: "the other lines stay out",
                text: format!("short\n{}\nshort", a(300)),
                index: 6 + 150,
                want: format!("2:151: boom\n...{}...\n{}^", a(100), spaces(53)),
            },
            // Wide characters take two columns, combining marks none; so does
            // the window count them.
            Case { what: "wide", text: "中文x".to_string(), index: 6, want: "1:3: boom\n中文x\n    ^".to_string() },
            Case {
                what: "combining",
                text: "e\u{301}x".to_string(),
                index: 3,
                want: "1:3: boom\ne\u{301}x\n ^".to_string(),
            },
            Case {
                what: "wide, cut",
                text: wide.clone(),
                index: 3 * 120,
                want: format!("1:121: boom\n...{}...\n{}^", "中".repeat(50), spaces(3 + 2 * 25)),
            },
            Case {
                what: "tabs in a window",
                text: format!("{}\t\tb", a(120)),
                index: 122,
                want: format!("1:123: boom\n...{}\t\tb\n{}\t\t^", a(97), spaces(3 + 97)),
            },
        ];
        for case in cases {
            let error = ParseError::new(Some(Box::new("boom")), None, case.index);
            assert_eq!(error.render(&case.text).to_string(), case.want, "{}", case.what);
        }
        // However long the line, the report is not.
        let long = "1,".repeat(1 << 20) + "x";
        let err = lor_vex::sep_by('0'..='9', ',').parse(long.as_str()).unwrap_err();
        assert!(err.render(&long).to_string().len() < 300);
    }

    crate::define! {
        grammar Bytes<str> {
            Byte -> u8 try_from(|digits: &str| digits.parse::<u8>()) = crate::recognize(many1('0'..='9')), _ many0(' ');
            pub Assignment -> (char, u8) = 'a'..='z', _ " = ", Byte, _ ';';
            pub Line -> Vec<(u8, char)> = many0((Byte, ',')), _ crate::Eof;
        }
    }

    #[test]
    fn a_rejection_underlines_what_the_rule_matched() {
        struct Case {
            text: String,
            want: String,
        }
        let cases = [
            Case {
                text: "x = 1234;".into(),
                want: "1:5: number too large to fit in target type (in Byte)\nx = 1234;\n    ^^^^".into(),
            },
            // White space the rule took after it is not underlined.
            Case {
                text: "x = 300   ;".into(),
                want: "1:5: number too large to fit in target type (in Byte)\nx = 300   ;\n    ^^^".into(),
            },
            // Nor what lies past the line, or past the window.
            Case {
                text: format!("{}9{};", "1,".repeat(100), "9".repeat(200)),
                want: format!(
                    "1:201: number too large to fit in target type\n...{}9{}...\n{}{}",
                    "1,".repeat(25),
                    "9".repeat(49),
                    " ".repeat(53),
                    "^".repeat(50)
                ),
            },
        ];
        for case in cases {
            let err = match case.text.starts_with('x') {
                true => Bytes::Assignment.parse(&case.text).unwrap_err(),
                false => Bytes::Line.parse(&case.text).unwrap_err(),
            };
            assert_eq!(err.render(&case.text).to_string(), case.want, "{:?}", case.text);
        }
    }

    #[test]
    fn render_leads_with_the_furthest_failure() {
        // The chain ends at 'x' (1), the furthest failure is at 'c' (3).
        let rule = (lor_vex::opt(("ab", 'c')), 'x');
        let text = "\nabd";
        let err = ('\n', rule).parse(text).unwrap_err();
        assert_eq!(err.render(text).to_string(), "2:3: expected 'c', found 'd'\nabd\n  ^");
    }

    #[derive(Debug, PartialEq)]
    enum Tk {
        Num(i32),
        Plus,
    }

    #[test]
    fn tokens_are_shown_where_they_were_found() {
        use Tk::{Num, Plus};
        struct Case {
            what: &'static str,
            err: ParseError,
            want: &'static str,
            chain: &'static str,
        }
        let tokens = [Num(1), Plus, Num(2), Num(3)];
        let number = lor_vex::token_if(|t: &Tk| matches!(t, Num(_))).describe("a number");
        let cases = [
            Case {
                what: "a token",
                err: token(Plus).parse(&tokens[..]).unwrap_err(),
                want: "at 0: expected a matching token, found Num(1)",
                chain: "at 0: expected a matching token, found Num(1)",
            },
            // Input left over, among what else could have come.
            Case {
                what: "left over",
                err: (&number, many0((token(Plus), &number))).parse(&tokens[..]).unwrap_err(),
                want: "at 3: expected one of a matching token, end of input, found Num(3)",
                chain: "at 3: expected end of input, found Num(3)",
            },
            // A run names the first token that differs, after the run's start.
            Case {
                what: "a run",
                err: [Num(1), Plus, Num(5)].parse(&tokens[..]).unwrap_err(),
                want: "at 0: expected a matching token, found Num(2)",
                chain: "at 0: expected a matching token, found Num(2)",
            },
            Case {
                what: "the end",
                err: (&number, many1(&number)).parse(&tokens[..1]).unwrap_err(),
                want: "at 1: expected a number, found end of input",
                chain: "at 1: expected a number, found end of input",
            },
            // A hand-written rule that does not say where its token is.
            Case {
                what: "no position",
                err: ParseError::new(
                    Some(Box::new(ParseError::mismatch(Expected::Class("a keyword"), Found::Token, 2))),
                    Some("Stmt"),
                    0,
                ),
                want: "Stmt at 0: at 2: expected a keyword, found a token",
                chain: "Stmt at 0: at 2: expected a keyword, found a token",
            },
            // A position past the tokens given.
            Case {
                what: "past the tokens",
                err: ParseError::new(
                    Some(Box::new(Mismatch { expected: Expected::AnyToken, found: Found::TokenAt(9) })),
                    None,
                    9,
                ),
                want: "at 9: expected any token, found a token",
                chain: "at 9: expected any token, found a token",
            },
        ];
        for case in cases {
            assert_eq!(case.err.display_tokens(&tokens).to_string(), case.want, "{}", case.what);
            assert_eq!(format!("{:#}", case.err.display_tokens(&tokens)), case.chain, "{}", case.what);
        }
    }

    #[test]
    fn render_tokens_stands_at_the_token_in_the_source() {
        use Tk::{Num, Plus};
        let source = "1 +\n  + 3";
        let tokens = [(Num(1), 0), (Plus, 2), (Plus, 6), (Num(3), 8)];
        let plus = lor_vex::token_if(|t: &(Tk, usize)| t.0 == Plus);
        let number = lor_vex::token_if(|t: &(Tk, usize)| matches!(t.0, Num(_))).describe("a number");
        let offset = |token: &(Tk, usize)| token.1;

        let err = (&number, &plus, &number).parse(&tokens[..]).unwrap_err();
        assert_eq!(
            err.render_tokens(source, &tokens, offset).to_string(),
            "2:3: expected a number, found (Plus, 6)\n  + 3\n  ^"
        );
        // At the end of the tokens: after the source's last character but white space.
        let err = (&number, &plus, &plus, &number, &plus).parse(&tokens[..]).unwrap_err();
        assert_eq!(
            err.render_tokens(source, &tokens, offset).origin("sum").to_string(),
            "sum:2:6: expected a matching token, found end of input\n  + 3\n     ^"
        );
        let err = (&number, &plus).parse(&tokens[..1]).unwrap_err();
        assert_eq!(
            err.render_tokens("1 \n\n", &tokens[..1], offset).to_string(),
            "1:2: expected a matching token, found end of input\n1 \n ^"
        );
        // A rejection underlines its tokens, up to the next token or the end.
        let value = lor_vex::map(&number, |t: &(Tk, usize)| match t.0 {
            Num(n) => n,
            Plus => 0,
        });
        let refuse = |_: i32, _, _: i32| Err::<i32, _>("no sums");
        let sums = lor_vex::precedence(&value, (lor_vex::left(&plus, refuse),));
        let tokens = [(Num(1), 0), (Plus, 2), (Num(2), 4), (Plus, 7), (Num(3), 9)];
        let err = (&sums, lor_vex::Eof).parse(&tokens[..3]).unwrap_err();
        assert_eq!(err.render_tokens("1 + 2  ", &tokens[..3], offset).to_string(), "1:1: no sums\n1 + 2  \n^^^^^");
        let err = (&sums, &plus, &number).parse(&tokens[..]).unwrap_err();
        assert_eq!(err.render_tokens("1 + 2  + 3", &tokens, offset).to_string(), "1:1: no sums\n1 + 2  + 3\n^^^^^");
    }
}
