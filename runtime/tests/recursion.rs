//! Recursion that consumes nothing, and recursion deeper than any thread's
//! stack: each case an error or a match, never an abort.
//!
//! Every case runs in a child process, this test binary run again with
//! `LOR_VEX_CASE` naming the case, so that a case that crashes (a stack
//! overflow is an abort or a fault) fails its line of the report instead of
//! taking the whole test down; this test has its own `main` for that.

use std::process::Command;

use lor_vex::errors::LeftRecursion;
use lor_vex::{NamedRule, Options, ParseError, Rule};

/// A rule of the user's that catches every error of the rule it wraps and
/// matches nothing instead.
pub struct Catch<R>(pub R);

impl<R> NamedRule for Catch<R> {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, R: Rule<'input, str>> Rule<'input, str> for Catch<R> {
    type Output = ();
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let before = (*input, *index);
        if self.0.parse_at(input, index).is_err() {
            (*input, *index) = before;
        }
        Ok(())
    }
}

lor_vex::define! {
    grammar G<str> {
        // Left recursion hidden behind a rule that may match nothing.
        pub Sum -> () = _ Ws, _ Sum, _ Ws, _ '+', _ Term : _ Term;
        Ws -> () = _ lor_vex::many0(' ');
        Term -> () = _ '1';

        // Behind combinators that match nothing.
        pub OptX -> () = _ lor_vex::opt('x'), _ OptX;
        pub ManyX -> () = _ lor_vex::many0('x'), _ ManyX;
        pub NotX -> () = _ lor_vex::not('x'), _ NotX;
        pub PeekY -> () = _ lor_vex::peek('y'), _ PeekY;
        // Through a combinator, with no primitive on the way.
        pub InChoice -> () = _ lor_vex::choice((InChoice, Term));
        pub InSepBy -> () = _ lor_vex::sep_by(InSepBy, ',');
        pub InOpt -> () = _ lor_vex::opt(InOpt), _ 'a';
        pub InRepeat -> () = _ lor_vex::repeat(InRepeat, 1..3);
        pub InMemo -> () = _ lor_vex::memo(InMemo), _ 'a';
        pub InPrecedence -> i64 = lor_vex::precedence(InPrecedence, (lor_vex::left('+', |a: i64, _, b: i64| a + b),));
        // Through other rules, and through a field that does not change.
        pub A -> () = _ lor_vex::opt(' '), _ B;
        B -> () = _ A, _ 'b' : _ 'c';
        pub L { pub n: u8 } -> () = _ lor_vex::opt('x'), _ L { n: self.n }, _ 'a' : _ 'b';
        // A user's rule that turns every failure into a match.
        pub Caught -> () = _ crate::Catch('x'), _ Caught;

        // Recursion that consumes: deep input parses.
        pub Parens -> () = _ '(', _ lor_vex::opt(Parens), _ ')';
        pub Items -> () = _ '[', _ lor_vex::sep_by(Items, ','), _ ']';
    }
}

/// What a case must give.
#[derive(Debug, Clone, Copy, PartialEq)]
enum Want {
    /// The left-recursion error at this position.
    LeftRecursion(usize),
    /// A match.
    Parsed,
}

struct Case {
    name: &'static str,
    parse: fn() -> Result<(), ParseError>,
    want: Want,
}

/// How deep the deep input of the cases that parse is: 50,000 levels, more
/// than any thread's stack holds in a debug build; a fifth of that under a
/// sanitizer (`LOR_VEX_SANITIZED`, as `make test-sanitize` sets it), whose
/// frames are larger.
fn deep_levels() -> usize {
    if std::env::var_os("LOR_VEX_SANITIZED").is_some() {
        10_000
    } else {
        50_000
    }
}

fn nested(open: &str, close: &str, depth: usize) -> String {
    format!("{}{}", open.repeat(depth), close.repeat(depth))
}

const CASES: &[Case] = &[
    Case { name: "hidden behind a rule", parse: || G::Sum.parse("1+1"), want: Want::LeftRecursion(0) },
    Case { name: "behind opt", parse: || G::OptX.parse("xxy"), want: Want::LeftRecursion(2) },
    Case { name: "behind many0", parse: || G::ManyX.parse("xy"), want: Want::LeftRecursion(1) },
    Case { name: "behind not", parse: || G::NotX.parse("y"), want: Want::LeftRecursion(0) },
    Case { name: "behind peek", parse: || G::PeekY.parse("y"), want: Want::LeftRecursion(0) },
    Case { name: "through choice", parse: || G::InChoice.parse("a"), want: Want::LeftRecursion(0) },
    Case { name: "through sep_by", parse: || G::InSepBy.parse(""), want: Want::LeftRecursion(0) },
    Case { name: "through opt", parse: || G::InOpt.parse("a"), want: Want::LeftRecursion(0) },
    Case { name: "through repeat", parse: || G::InRepeat.parse(""), want: Want::LeftRecursion(0) },
    Case { name: "through memo", parse: || G::InMemo.parse("a"), want: Want::LeftRecursion(0) },
    Case { name: "through precedence", parse: || G::InPrecedence.parse("1").map(drop), want: Want::LeftRecursion(0) },
    Case { name: "through another rule", parse: || G::A.parse(" b"), want: Want::LeftRecursion(1) },
    Case { name: "through a field", parse: || G::L { n: 1 }.parse("a"), want: Want::LeftRecursion(0) },
    Case { name: "behind a rule that catches", parse: || G::Caught.parse("xx"), want: Want::LeftRecursion(2) },
    Case {
        name: "in a single pass",
        parse: || G::OptX.parse_with("y", &Options::new().single_pass()),
        want: Want::LeftRecursion(0),
    },
    Case {
        name: "in a parse of a prefix",
        parse: || G::NotX.parse_prefix("y").map(drop),
        want: Want::LeftRecursion(0),
    },
    Case {
        name: "deep input through opt",
        parse: || G::Parens.parse(&nested("(", ")", deep_levels())),
        want: Want::Parsed,
    },
    Case {
        name: "deep input through sep_by",
        parse: || G::Items.parse(&nested("[", "]", deep_levels())),
        want: Want::Parsed,
    },
];

/// Runs one case in this process: prints what it gave, and exits with 0 when it
/// is what the case wants.
fn run_case(case: &Case) -> ! {
    let result = (case.parse)();
    let got = match &result {
        Ok(()) => Some(Want::Parsed),
        Err(err) if err.cause().is_some_and(|cause| cause.is::<LeftRecursion>()) => {
            Some(Want::LeftRecursion(err.index()))
        }
        Err(_) => None,
    };
    match &result {
        Ok(()) => println!("parsed"),
        Err(err) => println!("{err}"),
    }
    if let (Err(err), Some(_)) = (&result, got) {
        let message = "left recursion: a rule was entered again without consuming input";
        assert_eq!(err.to_string(), format!("at {}: {message}", err.index()));
    }
    std::process::exit(if got == Some(case.want) { 0 } else { 1 });
}

fn main() {
    if let Ok(name) = std::env::var("LOR_VEX_CASE") {
        let case = CASES.iter().find(|case| case.name == name).expect("a case of this name");
        run_case(case);
    }
    let me = std::env::current_exe().expect("the test binary");
    let mut failed = Vec::new();
    for case in CASES {
        let output = Command::new(&me).env("LOR_VEX_CASE", case.name).output().expect("the child process");
        let said = String::from_utf8_lossy(&output.stdout);
        let said = said.trim();
        if output.status.success() {
            println!("ok    {:<28} {said}", case.name);
        } else {
            let stderr = String::from_utf8_lossy(&output.stderr);
            println!("FAIL  {:<28} want {:?}; {}: {said} {}", case.name, case.want, output.status, stderr.trim());
            failed.push(case.name);
        }
    }
    assert!(failed.is_empty(), "cases that failed: {failed:?}");
}
