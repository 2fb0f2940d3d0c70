//! A calculator over integers: `+ - * / ^`, unary minus and parentheses, with the
//! usual precedence (`^` is right-associative and tighter than unary minus),
//! written with `lor_vex::define!` and the runtime's `precedence`. Prints each
//! expression's value, or its error as `<arg N>:LINE:COLUMN: MESSAGE`, the line
//! and a caret under the point the parse reached.
//!
//!     cargo run -p lor-vex --example calc -- "2 * (3 + 4) - -5 / 5"

use lor_vex::{choice, left, precedence, prefix, right, Rule};

/// Folds a binary operator, refusing division by zero and overflow.
fn apply(a: i64, op: char, b: i64) -> Result<i64, String> {
    let value = match op {
        '+' => a.checked_add(b),
        '-' => a.checked_sub(b),
        '*' => a.checked_mul(b),
        '/' if b == 0 => return Err(format!("division by zero: {a} / 0")),
        '/' => a.checked_div(b),
        _ if b < 0 => return Err(format!("negative exponent: {a} ^ {b}")),
        _ => u32::try_from(b).ok().and_then(|b| a.checked_pow(b)),
    };
    value.ok_or_else(|| format!("overflow in {a} {op} {b}"))
}

fn negate(_: char, value: i64) -> Result<i64, String> {
    value.checked_neg().ok_or_else(|| format!("overflow in -{value}"))
}

lor_vex::define! {
    /// Integer arithmetic. Every token takes the white space after it.
    pub grammar Calc<str> {
        /// White space: quiet, so that errors list only the tokens that could come next.
        Ws -> () = _ lor_vex::quiet(lor_vex::many0(lor_vex::pred(char::is_whitespace)));
        Number -> i64 try_from(|digits: &str| digits.parse::<i64>())
            = lor_vex::recognize(lor_vex::many1('0'..='9')), _ Ws;
        AddOp -> char = choice(('+', '-')), _ Ws;
        MulOp -> char = choice(('*', '/')), _ Ws;
        Minus -> char = '-', _ Ws;
        Caret -> char = '^', _ Ws;
        Atom -> i64 = Number : _ '(', _ Ws, Expr, _ ')', _ Ws;
        /// The levels, loosest first.
        Expr -> i64 = precedence(Atom, (
            left(AddOp, apply),
            left(MulOp, apply),
            prefix(Minus, negate),
            right(Caret, apply),
        ));

        /// A whole input: one expression and nothing after it.
        pub Line -> i64 = _ Ws, Expr, _ lor_vex::Eof;
    }
}

/// The value of `text`, or its error for the user, the input named `origin`.
pub fn evaluate(text: &str, origin: &str) -> Result<i64, String> {
    Calc::Line.parse(text).map_err(|err| err.render(text).origin(origin).to_string())
}

fn main() {
    let args: Vec<String> = std::env::args().skip(1).collect();
    if args.is_empty() {
        eprintln!("usage: calc EXPRESSION...");
        std::process::exit(2);
    }
    let mut failed = false;
    for (number, text) in args.iter().enumerate() {
        match evaluate(text, &format!("<arg {}>", number + 1)) {
            Ok(value) => println!("{text} = {value}"),
            Err(report) => {
                eprintln!("{report}");
                failed = true;
            }
        }
    }
    if failed {
        std::process::exit(1);
    }
}
