//! Errors for end users. [`ParseError::render`] shows the error of a parse of
//! text as a short report: `line:column: message`, the line of the source, and a
//! caret under the column. The error of a token grammar finds tokens, which this
//! crate cannot show by itself; [`ParseError::display_tokens`] and
//! [`ParseError::render_tokens`] show them with their `Debug`, given the tokens.

use std::fmt;

use crate::errors::{self, Found};
use crate::parse_error::ParseError;
use crate::text::line_col;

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
    /// every other character counts as one column. [`Render::origin`] puts a
    /// name, such as the file's, before the position.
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
        Render { error: self, text, offset: self.lead().index(), origin: None, tokens: None }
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
        let at = tokens.get(self.lead().index()).map_or(text.trim_end().len(), offset);
        Render { error: self, text, offset: at, origin: None, tokens: Some(tokens) }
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
        let line = self.text.split('\n').nth(at.line - 1).unwrap_or("");
        let line = line.strip_suffix('\r').unwrap_or(line);
        write!(f, "\n{line}\n")?;
        for c in line.chars().take(at.column - 1) {
            f.write_str(if c == '\t' { "\t" } else { " " })?;
        }
        f.write_str("^")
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
    }
}
