//! A calculator over integers: `+ - * /`, parentheses and unary minus, with the
//! usual precedence, written only with `lor_vex::define!` and the runtime's
//! primitives. Prints each expression's value, or its error as
//! `<arg N>:LINE:COLUMN: error: MESSAGE` with a caret under the furthest point the
//! parse reached.
//!
//!     cargo run -p lor-vex --example calc -- "2 * (3 + 4) - -5 / 5"

use lor_vex::Rule;

/// Folds `first (op operand)*` from the left, failing on overflow or division by
/// zero.
fn fold(first: i64, rest: Vec<(char, i64)>) -> Result<i64, String> {
    rest.into_iter().try_fold(first, |acc, (op, rhs)| {
        let value = match op {
            '+' => acc.checked_add(rhs),
            '-' => acc.checked_sub(rhs),
            '*' => acc.checked_mul(rhs),
            '/' if rhs == 0 => return Err(format!("division by zero: {acc} / 0")),
            _ => acc.checked_div(rhs),
        };
        value.ok_or_else(|| format!("overflow in {acc} {op} {rhs}"))
    })
}

lor_vex::define! {
    /// Integer arithmetic.
    pub grammar Calc<str> {
        /// White space: quiet, so that errors list only the tokens that could come next.
        Ws -> () = _ lor_vex::quiet(lor_vex::many0(lor_vex::pred(char::is_whitespace)));

        Number -> i64 try_from(|digits: &str| digits.parse::<i64>())
            = _ Ws, lor_vex::recognize(lor_vex::many1('0'..='9'));

        AddOp -> char = _ Ws, '+' : _ Ws, '-';
        MulOp -> char = _ Ws, '*' : _ Ws, '/';

        Sum -> i64 try_from(fold) = Product, lor_vex::many0((AddOp, Product));
        Product -> i64 try_from(fold) = Unary, lor_vex::many0((MulOp, Unary));

        Neg -> i64 try_from(|v: i64| v.checked_neg().ok_or("overflow in negation"))
            = _ Ws, _ '-', Unary;
        Unary -> i64 = Neg : Atom;
        Paren -> i64 = _ Ws, _ '(', Sum, _ Ws, _ ')';
        Atom -> i64 = Number : Paren;

        /// A whole input: one expression and nothing after it.
        pub Line -> i64 = Sum, _ Ws, _ lor_vex::Eof;
    }
}

fn main() {
    let args: Vec<String> = std::env::args().skip(1).collect();
    if args.is_empty() {
        eprintln!("usage: calc EXPRESSION...");
        std::process::exit(2);
    }
    let mut failed = false;
    for (number, text) in args.iter().enumerate() {
        match Calc::Line.parse(text.as_str()) {
            Ok(value) => println!("{text} = {value}"),
            Err(err) => {
                // Each argument is a one-line source of its own, named after its place.
                let at = lor_vex::line_col(text, err.lead().index());
                eprintln!("<arg {}>:{at}: error: {}", number + 1, err.message());
                eprintln!("  {text}");
                eprintln!("  {:>width$}", "^", width = at.column);
                failed = true;
            }
        }
    }
    if failed {
        std::process::exit(1);
    }
}
