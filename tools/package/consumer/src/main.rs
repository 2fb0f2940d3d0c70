//! Uses what a user of the published packages reaches for first: a grammar
//! through `define!` (with a helper of the runtime, `spanned`, a keyword in any
//! case and `precedence`), the `NamedRule` derive on types of its own, and an
//! error rendered for an end user. Prints `ok` when every check holds.

use std::ops::Range;

use lor_vex::{left, precedence, NamedRule, Rule};

/// A name and where it stands.
type Located<'a> = (&'a str, Range<usize>);

fn add(a: i64, _: char, b: i64) -> Result<i64, String> {
    a.checked_add(b).ok_or_else(|| format!("overflow in {a} + {b}"))
}

fn mul(a: i64, _: char, b: i64) -> Result<i64, String> {
    a.checked_mul(b).ok_or_else(|| format!("overflow in {a} * {b}"))
}

lor_vex::define! {
    /// `let NAME = EXPRESSION`, the keyword in any case.
    pub grammar Let<str> {
        Ws -> () = _ lor_vex::quiet(lor_vex::many0(' '));
        Name -> Located<'input> = lor_vex::spanned(lor_vex::recognize(lor_vex::many1('a'..='z'))), _ Ws;
        Number -> i64 try_from(|digits: &str| digits.parse::<i64>())
            = lor_vex::recognize(lor_vex::many1('0'..='9')), _ Ws;
        Plus -> char = '+', _ Ws;
        Times -> char = '*', _ Ws;
        Expr -> i64 = precedence(Number, (left(Plus, add), left(Times, mul)));
        pub Binding -> (Located<'input>, i64)
            = _ lor_vex::nocase("let"), _ ' ', _ Ws, Name, _ '=', _ Ws, Expr, _ lor_vex::Eof;
    }
}

#[derive(NamedRule)]
struct Config;

#[derive(NamedRule)]
enum Shape {
    Point,
    Circle(#[allow(dead_code)] u32),
}

fn main() {
    let ((name, span), value) = Let::Binding.parse("LET width = 2 + 3 * 4").unwrap();
    assert_eq!((name, span, value), ("width", 4..9, 14));

    let text = "let width = 2 +";
    let report = Let::Binding.parse(text).unwrap_err().render(text).to_string();
    assert!(report.starts_with("1:16: "), "{report}");
    assert!(report.contains("let width = 2 +\n"), "{report}");

    assert_eq!(Let::Binding.name(), Some("Binding"));
    assert_eq!(Config.name(), Some("Config"));
    assert_eq!(Shape::Point.name(), Some("Shape::Point"));
    assert_eq!(Shape::Circle(1).name(), Some("Shape::Circle"));
    println!("ok");
}
