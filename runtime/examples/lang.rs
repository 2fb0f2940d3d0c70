//! A small language, lexed by hand into tokens and parsed as a slice of them:
//! `let NAME = EXPR;` binds a name, `print EXPR, ...;` prints values, with
//! integers, `+ - * /`, unary minus and parentheses; `#` starts a comment. Runs
//! the program and prints what it prints, or the first error (of the lexer, the
//! grammar or the run) as `FILE:LINE:COLUMN: MESSAGE` with the line and a caret;
//! the grammar's errors show the tokens they found.
//!
//!     cargo run -p lor-vex --example lang -- runtime/examples/data/sample.lang

#[path = "common/file_main.rs"]
mod file_main;

use std::collections::HashMap;
use std::fmt;

use lor_vex::{choice, left, many0, precedence, prefix, sep_by1, token, token_if, Eof, ParseError, Rule};

/// What a token is.
#[derive(Debug, Clone, PartialEq)]
pub enum Kind {
    Let,
    Print,
    Name(String),
    Num(i64),
    Plus,
    Minus,
    Star,
    Slash,
    LParen,
    RParen,
    Assign,
    Comma,
    Semi,
}

/// A token and the byte offset in the source where it starts.
#[derive(Clone)]
pub struct Token {
    pub kind: Kind,
    pub at: usize,
}

/// A token shows as its kind, so that errors say `found Num(3)`.
impl fmt::Debug for Token {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.kind.fmt(f)
    }
}

/// Tokens compare with kinds, so that `token(Kind::Semi)` matches a `;`.
impl PartialEq<Kind> for Token {
    fn eq(&self, kind: &Kind) -> bool {
        self.kind == *kind
    }
}

/// An error at byte `at` of the source, for what the lexer and the run find.
fn error_at(at: usize, message: String) -> ParseError {
    ParseError::new(Some(lor_vex::Box::new(message)), None, at)
}

/// The tokens of `text`, white space and comments left out.
pub fn lex(text: &str) -> Result<Vec<Token>, ParseError> {
    let mut tokens = Vec::new();
    let mut chars = text.char_indices().peekable();
    while let Some((at, c)) = chars.next() {
        let mut word = |first: char, keep: fn(char) -> bool| {
            let mut word = first.to_string();
            while let Some(&(_, c)) = chars.peek().filter(|(_, c)| keep(*c)) {
                word.push(c);
                chars.next();
            }
            word
        };
        let kind = match c {
            '#' => {
                word(c, |c| c != '\n');
                continue;
            }
            c if c.is_whitespace() => continue,
            '0'..='9' => {
                let digits = word(c, |c| c.is_ascii_digit());
                Kind::Num(digits.parse().map_err(|_| error_at(at, format!("{digits} is too large")))?)
            }
            c if c.is_alphabetic() || c == '_' => match word(c, |c| c.is_alphanumeric() || c == '_').as_str() {
                "let" => Kind::Let,
                "print" => Kind::Print,
                name => Kind::Name(name.to_string()),
            },
            '+' => Kind::Plus,
            '-' => Kind::Minus,
            '*' => Kind::Star,
            '/' => Kind::Slash,
            '(' => Kind::LParen,
            ')' => Kind::RParen,
            '=' => Kind::Assign,
            ',' => Kind::Comma,
            ';' => Kind::Semi,
            other => return Err(error_at(at, format!("unexpected character {other:?}"))),
        };
        tokens.push(Token { kind, at });
    }
    Ok(tokens)
}

/// An expression.
#[derive(Debug, Clone, PartialEq)]
pub enum Node {
    Num(i64),
    /// A name and where it stands.
    Var(String, usize),
    /// A negation, where its `-` stands, and its operand.
    Neg(usize, Box<Node>),
    /// An operator, where it stands, and its operands.
    Binary(char, usize, Box<Node>, Box<Node>),
}

/// A statement.
#[derive(Debug, Clone, PartialEq)]
pub enum Statement {
    Let(String, Node),
    Print(Vec<Node>),
}

fn number(token: &Token) -> Node {
    match token.kind {
        Kind::Num(n) => Node::Num(n),
        _ => unreachable!("the rule takes numbers only"),
    }
}

fn name(token: &Token) -> (String, usize) {
    match &token.kind {
        Kind::Name(name) => (name.clone(), token.at),
        _ => unreachable!("the rule takes names only"),
    }
}

fn binary(a: Node, op: &Token, b: Node) -> Node {
    let symbol = match op.kind {
        Kind::Plus => '+',
        Kind::Minus => '-',
        Kind::Star => '*',
        _ => '/',
    };
    Node::Binary(symbol, op.at, Box::new(a), Box::new(b))
}

lor_vex::define! {
    pub grammar Lang<[Token]> {
        Let -> () = _ token(Kind::Let).describe("`let`");
        Print -> () = _ token(Kind::Print).describe("`print`");
        Assign -> () = _ token(Kind::Assign).describe("`=`");
        Comma -> () = _ token(Kind::Comma).describe("`,`");
        Semi -> () = _ token(Kind::Semi).describe("`;`");
        LParen -> () = _ token(Kind::LParen).describe("`(`");
        RParen -> () = _ token(Kind::RParen).describe("`)`");
        AddOp -> &'input Token = choice((token(Kind::Plus).describe("`+`"), token(Kind::Minus).describe("`-`")));
        MulOp -> &'input Token = choice((token(Kind::Star).describe("`*`"), token(Kind::Slash).describe("`/`")));
        Minus -> &'input Token = token(Kind::Minus).describe("`-`");

        Name -> (String, usize) from(name) = token_if(|t: &Token| matches!(t.kind, Kind::Name(_))).describe("a name");
        Number -> Node from(number) = token_if(|t: &Token| matches!(t.kind, Kind::Num(_))).describe("a number");
        Var -> Node from(|(name, at)| Node::Var(name, at)) = Name;
        Atom -> Node = Number : Var : _ LParen, Expr, _ RParen;
        Expr -> Node = precedence(Atom, (
            left(AddOp, binary),
            left(MulOp, binary),
            prefix(Minus, |op: &Token, operand| Node::Neg(op.at, Box::new(operand))),
        ));

        Binding -> Statement from(|(name, _), value| Statement::Let(name, value)) = _ Let, Name, _ Assign, Expr, _ Semi;
        Output -> Statement from(Statement::Print) = _ Print, sep_by1(Expr, Comma), _ Semi;
        pub Program -> Vec<Statement> = many0(choice((Binding, Output))), _ Eof;
    }
}

/// The value of `node`, or an error at the byte where it went wrong.
fn eval(node: &Node, vars: &HashMap<String, i64>) -> Result<i64, ParseError> {
    Ok(match node {
        Node::Num(n) => *n,
        Node::Var(name, at) => *vars.get(name).ok_or_else(|| error_at(*at, format!("`{name}` is not defined")))?,
        Node::Neg(at, operand) => {
            let value = eval(operand, vars)?;
            value.checked_neg().ok_or_else(|| error_at(*at, format!("overflow in -{value}")))?
        }
        Node::Binary(op, at, a, b) => {
            let (a, b) = (eval(a, vars)?, eval(b, vars)?);
            let value = match op {
                '+' => a.checked_add(b),
                '-' => a.checked_sub(b),
                '*' => a.checked_mul(b),
                _ if b == 0 => return Err(error_at(*at, format!("division by zero: {a} / 0"))),
                _ => a.checked_div(b),
            };
            value.ok_or_else(|| error_at(*at, format!("overflow in {a} {op} {b}")))?
        }
    })
}

/// What the program `text` prints, or its first error for the user, the file
/// named `origin`.
pub fn run(text: &str, origin: &str) -> Result<String, String> {
    let tokens = lex(text).map_err(|err| err.render(text).origin(origin).to_string())?;
    let program = Lang::Program
        .parse(&tokens[..])
        .map_err(|err| err.render_tokens(text, &tokens, |token| token.at).origin(origin).to_string())?;
    let mut vars = HashMap::new();
    let mut out = String::new();
    for statement in &program {
        let run = |node| eval(node, &vars).map_err(|err| err.render(text).origin(origin).to_string());
        match statement {
            Statement::Let(name, value) => {
                let value = run(value)?;
                vars.insert(name.clone(), value);
            }
            Statement::Print(values) => {
                let values: Vec<String> =
                    values.iter().map(|value| run(value).map(|v| v.to_string())).collect::<Result<_, _>>()?;
                out.push_str(&values.join(" "));
                out.push('\n');
            }
        }
    }
    Ok(out)
}

fn main() {
    file_main::run_on_file("usage: lang FILE", run);
}
