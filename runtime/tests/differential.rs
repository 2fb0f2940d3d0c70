//! The passes of a parse, checked against each other on random input: every
//! grammar of the examples and four of this file (two over text, one over
//! bytes, one over tokens of its own), a few valid documents each, and from
//! each document mutants made by a seeded generator (a character deleted,
//! inserted, replaced, a slice doubled, the text cut short; one to three such
//! edits; the byte grammar reads the text's bytes, the token grammar a token a
//! character). For each input:
//!
//! - `parse` and `parse_prefix` give what they give with a single recording
//!   pass: the same output, or errors alike link for link (`describe`);
//! - `parse_at` called directly, outside any parse, gives the output, cursor
//!   and error (both displays, every link) of the same call made inside a
//!   single pass, and the links and innermost cause of that pass's error;
//! - so does `parse_at` called from a place in the middle of the input (the
//!   cursor there, the index set to match), which a generator of its own picks.
//!
//! Size: 13 grammars, 53 documents, 300 mutants of each by default: 15,900
//! inputs, each parsed eight ways; about two seconds in a debug build. Faults
//! of the kinds this looks for (a failure or a rejection not recorded inside a
//! list in the second pass, a second pass that starts recording where a list
//! inside a lookahead ended and does not record again, an error left bare
//! after a list outside passes, a primitive of bytes or tokens whose fast side
//! matches what its full form does not) show within the first two hundred
//! mutants of some document; the rest is margin, and other seeds are a
//! variable away.
//!
//! A second test parses JSON nested near and past the stack budget in two
//! passes and in one: with the default budget, and with a small one on a
//! thread whose stack is smaller still, where the parse moves onto segments.
//!
//! To look further or replay one failure (every message names its grammar,
//! document, mutant and seed):
//!
//! - `LORVEX_DIFF_SEED`: the generator's seed (decimal or 0x hex);
//! - `LORVEX_DIFF_CASES`: mutants per document (below 100, the deep documents
//!   are skipped: under the memory checker each level costs too much);
//! - `LORVEX_DIFF_GRAMMAR`: only the grammars whose name contains it.

#![allow(dead_code, clippy::duplicate_mod)]

#[path = "../examples/common/json_grammar.rs"]
mod json_grammar;
#[path = "../examples/common/json_recognizer.rs"]
mod json_recognizer;
#[path = "../examples/common/json_runs_grammar.rs"]
mod json_runs_grammar;
#[path = "../examples/common/json_runs_recognizer.rs"]
mod json_runs_recognizer;

#[path = "../examples/calc.rs"]
mod calc;
#[path = "../examples/csv.rs"]
mod csv;
#[path = "../examples/ini.rs"]
mod ini;
#[path = "../examples/lang.rs"]
mod lang;

use std::cell::RefCell;
use std::fmt::Debug;

use lor_vex::errors::TooDeep;
use lor_vex::{
    choice, left, many0, many1, memo, not, opt, peek, pred, prefix, quiet, recognize, repeat, sep_by, sep_by1, Input,
    NamedRule, Options, ParseError, Rule,
};

include!("support/passes.rs");

/// What an error of a run without a report tells: every link, the innermost
/// cause.
fn chain(err: &ParseError) -> (Vec<(Option<&'static str>, usize)>, Option<String>) {
    let links = err.chain().map(|link| (link.name(), link.index())).collect();
    (links, err.innermost().cause().map(|cause| cause.to_string()))
}

/// What a call of `parse_at` did: its output, or its error (both displays and
/// its chain), with the position after it.
#[derive(Debug, PartialEq)]
enum Outcome {
    Matched(String, usize),
    Failed(String, String, (Vec<(Option<&'static str>, usize)>, Option<String>), usize),
}

/// `rule.parse_at` on `input` from position `at` (the rest of it as the cursor,
/// `at` as the index).
fn directly<T, R>(rule: &R, input: &T, at: usize) -> Outcome
where
    T: ?Sized + Input,
    R: for<'a> Rule<'a, T>,
    for<'a> <R as Rule<'a, T>>::Output: Debug,
{
    let (_, mut rest) = input.split_units(at).expect("a place to split the input");
    let mut index = at;
    match rule.parse_at(&mut rest, &mut index) {
        Ok(output) => Outcome::Matched(format!("{output:?}"), index),
        Err(err) => Outcome::Failed(err.to_string(), format!("{err:#}"), chain(&err), index),
    }
}

/// Makes the call of `directly` from inside a rule of a single pass.
struct Inside<'r, R, T: ?Sized> {
    rule: &'r R,
    input: &'r T,
    at: usize,
    seen: RefCell<Option<Outcome>>,
}

impl<R, T: ?Sized> NamedRule for Inside<'_, R, T> {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, R, T> Rule<'input, str> for Inside<'_, R, T>
where
    T: ?Sized + Input,
    R: for<'a> Rule<'a, T>,
    for<'a> <R as Rule<'a, T>>::Output: Debug,
{
    type Output = ();
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        _input: &'cursor mut &'input str,
        _index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        *self.seen.borrow_mut() = Some(directly(self.rule, self.input, self.at));
        Ok(())
    }
}

/// `rule.parse_at` from `at`, outside any parse and inside a single pass.
fn outside_and_inside<T, R>(rule: &R, input: &T, at: usize) -> (Outcome, Outcome)
where
    T: ?Sized + Input,
    R: for<'a> Rule<'a, T>,
    for<'a> <R as Rule<'a, T>>::Output: Debug,
{
    let direct = directly(rule, input, at);
    let probe = Inside { rule, input, at, seen: RefCell::new(None) };
    probe.parse_with("", &Options::new().single_pass()).expect("the probe matches");
    (direct, probe.seen.into_inner().expect("the probe ran"))
}

/// The last place at or before `at` where `input` can be split.
fn split_point<T: ?Sized + Input>(input: &T, at: usize) -> usize {
    (0..=at.min(input.len_units())).rev().find(|&at| input.split_units(at).is_some()).unwrap_or(0)
}

/// Parses `input` with `options` and with them in a single pass: what the
/// single pass gives, or the disagreement.
fn compare_parse<T, R>(rule: &R, input: &T, options: Options) -> Result<Result<String, ParseError>, String>
where
    T: ?Sized + Input,
    R: for<'a> Rule<'a, T>,
    for<'a> <R as Rule<'a, T>>::Output: Debug,
{
    let two = rule.parse_with(input, &options).map(|output| format!("{output:?}"));
    let one = rule.parse_with(input, &options.single_pass()).map(|output| format!("{output:?}"));
    let (two_shown, one_shown) = (two.as_ref().map_err(describe), one.as_ref().map_err(describe));
    if two_shown != one_shown {
        return differ("parse", &two_shown, &one_shown);
    }
    Ok(one)
}

/// Parses `input` with `parse` and `parse_prefix`, with `options` and with
/// them in a single pass: whether it parses, the single pass's prefix, or the
/// first disagreement.
#[allow(clippy::type_complexity)]
fn compare_passes<T, R>(
    rule: &R,
    input: &T,
    options: Options,
) -> Result<(bool, Result<(String, usize), ParseError>), String>
where
    T: ?Sized + Input,
    R: for<'a> Rule<'a, T>,
    for<'a> <R as Rule<'a, T>>::Output: Debug,
{
    let single = options.single_pass();
    let parsed = compare_parse(rule, input, options)?.is_ok();

    let prefix = |options: &Options| {
        rule.parse_prefix_with(input, options).map(|(output, _, index)| (format!("{output:?}"), index))
    };
    let (two, one) = (prefix(&options), prefix(&single));
    let (two_shown, one_shown) = (two.as_ref().map_err(describe), one.as_ref().map_err(describe));
    if two_shown != one_shown {
        return differ("parse_prefix", &two_shown, &one_shown);
    }
    Ok((parsed, one))
}

fn differ<T>(what: &str, two: &dyn Debug, one: &dyn Debug) -> Result<T, String> {
    Err(format!("{what}:\n{two:?}\nwhere one pass gives\n{one:?}"))
}

/// Parses `input` every way, and with `parse_at` from the place `middle` picks
/// too: whether it parses, or the first disagreement.
fn compare<T, R>(rule: &R, input: &T, middle: usize) -> Result<bool, String>
where
    T: ?Sized + Input,
    R: for<'a> Rule<'a, T>,
    for<'a> <R as Rule<'a, T>>::Output: Debug,
{
    let (parsed, one) = compare_passes(rule, input, Options::new())?;
    let (direct, inside) = outside_and_inside(rule, input, 0);
    if direct != inside {
        return differ("parse_at outside a parse, and inside a single pass", &direct, &inside);
    }
    let (got, want) = match (&direct, one) {
        (Outcome::Matched(output, index), Ok(pair)) => (Ok((output.clone(), *index)), Ok(pair)),
        (Outcome::Failed(_, _, links, _), Err(err)) => (Err(links.clone()), Err(chain(&err))),
        (_, one) => {
            return differ("parse_at outside a parse, and parse_prefix", &direct, &one.map_err(|err| describe(&err)))
        }
    };
    if got != want {
        return differ("parse_at outside a parse, and parse_prefix", &got, &want);
    }

    // From the middle of the input, where the positions of the errors and the
    // furthest failure do not start at 0.
    let at = split_point(input, middle % (input.len_units() + 1));
    if at > 0 {
        let (direct, inside) = outside_and_inside(rule, input, at);
        if direct != inside {
            return differ(&format!("parse_at from {at} outside a parse, and inside a single pass"), &direct, &inside);
        }
    }
    Ok(parsed)
}

/// A grammar under test: its documents, the characters its edits insert, and
/// how an input is parsed every way.
struct Grammar {
    name: &'static str,
    seeds: &'static [&'static str],
    alphabet: &'static str,
    compare: fn(&str, usize) -> Result<bool, String>,
}

/// Characters every grammar's edits insert besides its own: a multi-byte one
/// of each length among them.
const EXTRA: &str = " \n\"\\x0;é€😀";

const JSON_SEEDS: &[&str] = &[
    "[1, {\"a\": true, \"b\": null}, -2.5e+3, \"x\\u00e9\\n\"]",
    "{\"k\": [[], {}], \"s\": \"\\ud83d\\ude00 \\\"q\\\"\", \"n\": 0.25E-1}",
    " \"plain\" ",
    "[false,0,-0,10,[\"\\/\",\"\\t\"]]",
    include_str!("../examples/data/sample.json"),
];
const JSON_ALPHABET: &str = "{}[],:\"\\-+.eEu0129abfnrtls ";

const GRAMMARS: &[Grammar] = &[
    Grammar {
        name: "json values",
        seeds: JSON_SEEDS,
        alphabet: JSON_ALPHABET,
        compare: |text, middle| compare(&json_grammar::Grammar::Document, text, middle),
    },
    Grammar {
        name: "json recognizer",
        seeds: JSON_SEEDS,
        alphabet: JSON_ALPHABET,
        compare: |text, middle| compare(&json_recognizer::Recognizer::Document, text, middle),
    },
    Grammar {
        name: "json runs values",
        seeds: JSON_SEEDS,
        alphabet: JSON_ALPHABET,
        compare: |text, middle| compare(&json_runs_grammar::Grammar::Document, text, middle),
    },
    Grammar {
        name: "json runs recognizer",
        seeds: JSON_SEEDS,
        alphabet: JSON_ALPHABET,
        compare: |text, middle| compare(&json_runs_recognizer::Recognizer::Document, text, middle),
    },
    Grammar {
        name: "calc",
        seeds: &["2 * (3 + 4) - -5 / 5", "2 ^ 3 ^ 2", " ((7)) - 1 "],
        alphabet: "0123456789+-*/^() ",
        compare: |text, middle| compare(&calc::Calc::Line, text, middle),
    },
    Grammar {
        name: "csv",
        seeds: &[
            "a,b\n1,2\n",
            "name,\"q\"\"uote\"\r\n\"x,\ny\",z",
            "one\n\"\"\n",
            include_str!("../examples/data/sample.csv"),
        ],
        alphabet: ",\"\r\nab",
        compare: |text, middle| compare(&csv::Csv::File, text, middle),
    },
    Grammar {
        name: "ini",
        seeds: &[
            "a = 1\n[s]\nb = two  \n",
            "; c\n\n[x.y]\r\nk=v\n# d\n[x.y]\nj = 2",
            "[s]\nk = 1\nj = 2\n",
            include_str!("../examples/data/sample.ini"),
        ],
        alphabet: "[]=;#.\r\n\t ak1",
        compare: |text, middle| compare(&ini::IniFile::File, text, middle),
    },
    Grammar {
        name: "lang",
        seeds: &[
            "let a = 1 + 2 * 3;\nprint a, -a;",
            "print (1 - 2) / 3; # c",
            "let b = -(4);print b*b;",
            include_str!("../examples/data/sample.lang"),
        ],
        alphabet: "letprin=;,+-*/()#\n 19ab",
        compare: |text, middle| match lang::lex(text) {
            Ok(tokens) => compare(&lang::Lang::Program, &tokens[..], middle),
            // Text the lexer refuses is never parsed.
            Err(_) => Ok(false),
        },
    },
    Grammar {
        name: "mix",
        seeds: &[
            "if 3 + 5 * ~7; [a, 1f, 0]; #ab; #ab!;",
            "if (9 - 1) * 3;",
            "[ff, 10];if ~~1;",
            "a, b = 3; x, 2!; 5;",
            "x = 1; y, z = 3;",
            "{\"1 + 2\", \"(3)\"}; {\"4 * 5\"};",
        ],
        alphabet: "if0123579abfx~+-*()[]{},;#!=\" ",
        compare: |text, middle| compare(&Mix::File, text, middle),
    },
    Grammar {
        name: "settings",
        seeds: &["a = 1; b = [25, 199]; c = on;", "d = off;e=[];", "k = 255 ; f = on ;"],
        alphabet: "abcdfnoe=;,[]01259 ",
        compare: |text, middle| compare(&Settings::File, text, middle),
    },
    Grammar {
        name: "odd lists",
        seeds: &["(1 3),(5)", "(7),(9 11 13)", "()"],
        alphabet: "()0123, ",
        compare: |text, middle| compare(&(sep_by(('(', sep_by(Odd, ' '), ')'), ','), lor_vex::Eof), text, middle),
    },
    Grammar {
        name: "request bytes",
        seeds: &[
            "GET /a/b.c HTTP/1.1\r\nHost: x.org\r\nAccept: a, b,c\r\n\r\n",
            "post /up HTTP/1.0\nContent-Length: 3\n\nabc",
            "DELETE / http/1.1\nhost: y\n\n",
        ],
        alphabet: "GETPOSgetpos/:.,- \r\nHhAaCc0139",
        compare: |text, middle| compare(&Request::Message, text.as_bytes(), middle),
    },
    Grammar {
        name: "s-expression tokens",
        seeds: &["(add 1 (mul 23 4)) 'x", "(let ((a 5)) (a -> 7)) ()", "'(1 '2 b) z9 -> ((q))"],
        alphabet: "()'-> abqz012579",
        compare: |text, middle| compare(&Sexp::File, &tokens(text)[..], middle),
    },
];

/// The value of the sum in quotes `quoted`, which a parse of its own reads
/// while the parse of the statement runs.
fn inner(quoted: &str) -> Result<u32, String> {
    let sum = &quoted[1..quoted.len() - 1];
    let value = calc::Calc::Line.parse(sum).map_err(|err| format!("in {quoted}: {err}"))?;
    u32::try_from(value).map_err(|_| format!("{value} is negative"))
}

fn fold(a: u32, op: char, b: u32) -> Result<u32, String> {
    match op {
        '+' => a.checked_add(b),
        '-' => a.checked_sub(b),
        _ => a.checked_mul(b),
    }
    .ok_or_else(|| format!("overflow in {a} {op} {b}"))
}

lor_vex::define! {
    /// Statements of an odd calculator, byte lists, tags tried twice through a
    /// cache, and a keyword guarded by a negative lookahead.
    grammar Mix<str> {
        Ws -> () = _ quiet(many0(pred(char::is_whitespace)));
        Op { op: char } -> char = self.op, _ Ws;
        Num -> u32 = Odd, _ Ws;
        Atom -> u32 = Num : _ '(', _ Ws, Expr, _ ')', _ Ws;
        Expr -> u32 = lor_vex::precedence(Atom, (
            left(choice((Op { op: '+' }, Op { op: '-' })), fold),
            left(Op { op: '*' }, fold),
            prefix(Op { op: '~' }, |_, v: u32| v.checked_add(2).ok_or("overflow in ~")),
        ));
        Byte -> u8 try_from(|digits: &str| u8::from_str_radix(digits, 16))
            = recognize(repeat(pred(|c: char| c.is_ascii_hexdigit()), 1..=3)), _ Ws;
        Bytes -> u32 from(|bytes: Vec<u8>| bytes.len() as u32) = _ '[', _ Ws, sep_by1(Byte, (',', Ws)), _ ']', _ Ws;
        Pair -> &'input str = recognize(('a', 'b'));
        Tag -> u32 from(|pair: &str| pair.len() as u32)
            = _ '#', memo(Pair), _ peek(';') : _ '#', memo(Pair), _ '!', _ Ws;
        Keyword -> () = _ "if", _ not(pred(char::is_alphanumeric)), _ Ws;
        Target -> &'input str = recognize(many1(pred(char::is_alphanumeric))), _ Ws;
        /// Targets told from a list of names by a lookahead over the list, cached:
        /// the same list is read again after the lookahead, and by `Names`.
        Assign -> u32 from(|targets: Vec<&str>, value: u32| value + targets.len() as u32)
            = _ peek((sep_by1(memo(Target), (',', Ws)), '=')), sep_by1(memo(Target), (',', Ws)), _ '=', _ Ws, Expr;
        Names -> u32 from(|names: Vec<&str>| names.len() as u32) = sep_by1(memo(Target), (',', Ws)), _ '!', _ Ws;
        /// Quoted sums, each parsed again by a parse of its own.
        Quoted -> u32 try_from(inner) = recognize(('"', many0(pred(|c: char| c != '"')), '"')), _ Ws;
        Sums -> u32 from(|sums: Vec<u32>| sums.iter().sum()) = _ '{', _ Ws, sep_by1(Quoted, (',', Ws)), _ '}', _ Ws;
        Stmt -> u32 = Assign : _ Keyword, Expr : Bytes : Tag : Sums : Expr : Names;
        Line -> u32 = Stmt, _ ';', _ Ws;
        pub File -> Vec<u32> = _ Ws, many0(Line), _ lor_vex::Eof;
    }
}

lor_vex::define! {
    /// The head of a request in bytes: methods in any case, paths, headers
    /// with lists, a host read twice through a cache, and the body.
    grammar Request<[u8]> {
        Sp -> () = _ lor_vex::quiet(many0(lor_vex::token_if(|b: &u8| *b == b' ' || *b == b'\t')));
        Eol -> () = _ opt(lor_vex::token(b'\r')), _ lor_vex::token(b'\n');
        Method -> &'input [u8] = lor_vex::nocase("get") : lor_vex::nocase("post") : lor_vex::nocase("delete");
        PathByte -> &'input u8 = b'a'..=b'z' : b'0'..=b'9' : lor_vex::token(b'/') : lor_vex::token(b'.');
        Path -> &'input [u8] = recognize((b"/", many0(PathByte)));
        /// Only versions 1.0 and 1.1: a digit matched, then rejected.
        Version -> u8 try_from(super::minor) = _ lor_vex::nocase("http/1."), b'0'..=b'9';
        Start -> (&'input [u8], &'input [u8], u8) = Method, _ Sp, Path, _ Sp, Version, _ Eol;
        Name -> &'input [u8] = recognize(many1(choice((b'a'..=b'z', b'A'..=b'Z', lor_vex::token(b'-')))));
        Item -> &'input [u8] = recognize(many1(choice((b'!'..=b'+', b'-'..=b'~'))));
        Host -> &'input [u8] = _ lor_vex::nocase("host"), _ lor_vex::token(b':'), _ Sp, recognize(many1(PathByte));
        /// A header that is not the host's, by a lookahead on the cached host.
        Header -> (&'input [u8], Vec<&'input [u8]>)
            = _ not(memo(Host)), Name, _ lor_vex::token(b':'), _ Sp, sep_by1(Item, (lor_vex::token(b','), Sp)), _ Sp;
        HostLine -> usize from(|_: &[u8]| 0) = memo(Host), _ Sp, _ Eol;
        HeaderLine -> usize from(|header: (&[u8], Vec<&[u8]>)| header.1.len()) = Header, _ Eol;
        Line -> usize = HostLine : HeaderLine;
        pub Message -> usize from(|start: (&[u8], &[u8], u8), lines: Vec<usize>, body: &[u8]| start.0.len() + lines.len() + body.len())
            = Start, many0(Line), _ Eol, recognize(many0(lor_vex::AnyToken)), _ lor_vex::Eof;
    }
}

fn minor(digit: &u8) -> Result<u8, String> {
    match digit {
        b'0' | b'1' => Ok(digit - b'0'),
        _ => Err(format!("version 1.{} is not known", *digit as char)),
    }
}

/// The tokens of the s-expressions: one for every character of the text.
#[derive(Debug, Clone, Copy, PartialEq, PartialOrd)]
enum Tk {
    Digit(u8),
    Letter(char),
    Open,
    Close,
    Quote,
    Space,
    Other(char),
}

fn tokens(text: &str) -> Vec<Tk> {
    text.chars()
        .map(|c| match c {
            '0'..='9' => Tk::Digit(c as u8 - b'0'),
            'a'..='z' => Tk::Letter(c),
            '(' => Tk::Open,
            ')' => Tk::Close,
            '\'' => Tk::Quote,
            c if c.is_whitespace() => Tk::Space,
            c => Tk::Other(c),
        })
        .collect()
}

const ARROW: [Tk; 2] = [Tk::Other('-'), Tk::Other('>')];

lor_vex::define! {
    /// S-expressions over tokens: numbers that must fit a byte, words that
    /// are not `let`, quotes, an arrow of two tokens, and a list told from a
    /// binding by a lookahead.
    grammar Sexp<[Tk]> {
        Sp -> () = _ lor_vex::quiet(many0(lor_vex::token(Tk::Space)));
        Number -> u8 try_from(super::byte) = many1(Tk::Digit(0)..=Tk::Digit(9)), _ Sp;
        Letter -> &'input Tk = lor_vex::token_if(|t: &Tk| matches!(t, Tk::Letter(_)));
        Word -> usize from(|letters: Vec<&Tk>| letters.len())
            = _ not(([Tk::Letter('l'), Tk::Letter('e'), Tk::Letter('t')], not(Letter))), many1(Letter), _ opt(Tk::Digit(0)..=Tk::Digit(9)), _ Sp;
        Arrow -> () = _ super::ARROW, _ Sp;
        Binding -> usize = _ lor_vex::token(Tk::Open), _ Sp, Word, _ Sp, _ Item, _ lor_vex::token(Tk::Close), _ Sp;
        Let -> usize from(|bindings: Vec<usize>, body: Vec<usize>| bindings.len() + body.len())
            = _ [Tk::Letter('l'), Tk::Letter('e'), Tk::Letter('t')], _ Sp, _ lor_vex::token(Tk::Open), _ Sp,
              many0(Binding), _ lor_vex::token(Tk::Close), _ Sp, many0(Item);
        LetForm -> usize = _ lor_vex::token(Tk::Open), _ Sp, Let, _ lor_vex::token(Tk::Close), _ Sp;
        Group -> usize = _ lor_vex::token(Tk::Open), _ Sp, _ peek(Item), Items, _ lor_vex::token(Tk::Close), _ Sp;
        Empty -> usize from(|| 0) = _ lor_vex::token(Tk::Open), _ Sp, _ lor_vex::token(Tk::Close), _ Sp;
        List -> usize = LetForm : Group : Empty;
        Items -> usize from(|items: Vec<usize>| items.len()) = many1(Item);
        Single -> usize from(|_: u8| 1) = Number;
        Arrowed -> usize from(|| 2) = _ Arrow;
        Quoted -> usize = _ lor_vex::token(Tk::Quote), Item;
        Bang -> usize from(|| 3) = _ lor_vex::AnyToken, _ lor_vex::token(Tk::Other('!'));
        Item -> usize = Single : Word : List : Arrowed : Quoted : Bang;
        pub File -> Vec<usize> = _ Sp, many0(Item), _ lor_vex::Eof;
    }
}

fn byte(digits: Vec<&Tk>) -> Result<u8, String> {
    let value = digits.iter().try_fold(0u32, |value, digit| match digit {
        Tk::Digit(d) => Some(value * 10 + u32::from(*d)).filter(|v| *v < 1000),
        _ => None,
    });
    value.and_then(|value| u8::try_from(value).ok()).ok_or_else(|| format!("{} digits are no byte", digits.len()))
}

/// A xorshift generator: the same numbers for the same seed on every machine.
struct Rng(u64);

impl Rng {
    fn new(seed: u64) -> Rng {
        // Spread the seed's bits, and never zero.
        Rng(seed.wrapping_mul(0x9e37_79b9_7f4a_7c15) | 1)
    }

    fn next(&mut self) -> u64 {
        self.0 ^= self.0 << 13;
        self.0 ^= self.0 >> 7;
        self.0 ^= self.0 << 17;
        self.0
    }

    /// A number below `n`, which is not zero.
    fn below(&mut self, n: usize) -> usize {
        (self.next() % n as u64) as usize
    }

    fn pick(&mut self, chars: &[char]) -> char {
        chars[self.below(chars.len())]
    }
}

/// `seed` with one to three random edits.
fn mutate(rng: &mut Rng, seed: &str, alphabet: &[char]) -> String {
    let mut text: Vec<char> = seed.chars().collect();
    for _ in 0..1 + rng.below(3) {
        let at = rng.below(text.len() + 1);
        match rng.below(5) {
            0 if at < text.len() => drop(text.remove(at)),
            1 => text.insert(at, rng.pick(alphabet)),
            2 if at < text.len() => text[at] = rng.pick(alphabet),
            3 => {
                let end = (at + 1 + rng.below(8)).min(text.len());
                let slice = text[at..end].to_vec();
                text.splice(end..end, slice);
            }
            _ => text.truncate(at),
        }
    }
    text.into_iter().collect()
}

fn env(name: &str) -> Option<String> {
    std::env::var(name).ok().filter(|value| !value.is_empty())
}

fn number(name: &str, default: u64) -> u64 {
    let Some(value) = env(name) else { return default };
    let parsed = match value.strip_prefix("0x") {
        Some(hex) => u64::from_str_radix(hex, 16),
        None => value.parse(),
    };
    parsed.unwrap_or_else(|_| panic!("{name}={value} is not a number"))
}

#[test]
fn passes_agree_on_mutants_of_every_grammar() {
    let seed = number("LORVEX_DIFF_SEED", 0x5eed_2027);
    let cases = number("LORVEX_DIFF_CASES", 300);
    let only = env("LORVEX_DIFF_GRAMMAR");
    let mut ran = 0;
    for grammar in GRAMMARS.iter().filter(|g| only.as_deref().is_none_or(|only| g.name.contains(only))) {
        let alphabet: Vec<char> = grammar.alphabet.chars().chain(EXTRA.chars()).collect();
        let mut failed = 0;
        for (document, text) in grammar.seeds.iter().enumerate() {
            let valid = (grammar.compare)(text, text.len() / 2);
            assert_eq!(valid, Ok(true), "{}, document {document} {text:?}", grammar.name);
            let name = grammar.name.bytes().fold(0u64, |hash, byte| hash.wrapping_mul(31) ^ u64::from(byte));
            let mut rng = Rng::new(seed ^ name ^ ((document as u64) << 48));
            // The places `parse_at` starts from come from a generator of their
            // own, so that the mutants do not depend on them.
            let mut places = Rng::new(seed ^ name ^ ((document as u64) << 48) ^ 0x91ac);
            for mutant in 0..cases {
                let input = mutate(&mut rng, text, &alphabet);
                match (grammar.compare)(&input, places.below(usize::MAX)) {
                    Ok(parsed) => failed += usize::from(!parsed),
                    Err(difference) => panic!(
                        "{}, document {document}, mutant {mutant} (LORVEX_DIFF_SEED={seed:#x} \
                         LORVEX_DIFF_GRAMMAR={:?}), input {input:?}: {difference}",
                        grammar.name, grammar.name
                    ),
                }
                ran += 1;
            }
        }
        // Most edits break a document: the mutants test failures above all.
        eprintln!("{}: {failed} of {} mutants fail", grammar.name, grammar.seeds.len() as u64 * cases);
        assert!(
            cases < 10 || failed as u64 * 3 > grammar.seeds.len() as u64 * cases,
            "{}: few mutants fail",
            grammar.name
        );
    }
    assert!(ran > 0, "no grammar is named like {only:?}");
}

/// `depth` nested arrays around `inner`, closed or not.
fn nested(depth: usize, inner: &str, closed: bool) -> String {
    let mut text = "[".repeat(depth);
    text.push_str(inner);
    if closed {
        text.push_str(&"]".repeat(depth));
    }
    text
}

/// JSON values written out and dropped without recursion: the `Debug` and the
/// drop of a value take a frame per level, more than a small thread has for a
/// value nested as deep as the budget allows.
struct Flat<R>(R);

impl<R> NamedRule for Flat<R> {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, R: Rule<'input, str, Output = json_grammar::Json>> Rule<'input, str> for Flat<R> {
    type Output = String;
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<String, ParseError>
    where
        'input: 'this,
    {
        self.0.parse_at(input, index).map(flatten)
    }
}

fn flatten(value: json_grammar::Json) -> String {
    use json_grammar::Json;
    use std::fmt::Write;
    // What is left to write: a value, or the end of an array or object.
    let mut left = vec![Some(value)];
    let mut text = String::new();
    while let Some(next) = left.pop() {
        let Some(value) = next else {
            text.push(')');
            continue;
        };
        match value {
            Json::Array(items) => {
                text.push_str("A(");
                left.push(None);
                left.extend(items.into_iter().rev().map(Some));
            }
            Json::Object(members) => {
                text.push_str("O(");
                left.push(None);
                for (key, value) in members.into_iter().rev() {
                    left.push(Some(value));
                    left.push(Some(Json::String(key)));
                }
            }
            scalar => write!(text, "{scalar:?} ").expect("a string takes any text"),
        }
    }
    text
}

/// Whether the error is the one of input nested deeper than the budget.
fn too_deep(err: &ParseError) -> bool {
    err.cause().is_some_and(|cause| cause.is::<TooDeep>())
}

/// Documents nested about as deep as `options` let `rule` go on this thread:
/// the depth a single pass reaches on input nested deeper than any budget,
/// then documents a few levels short of it, at it and past it, closed, unclosed, and
/// with an error at the deepest level, parsed in two passes and in one. Some
/// of them parse, some give the depth error.
fn deep_documents<R>(what: &str, rule: &R, options: Options, prefix: bool, documents: &[(isize, &str, bool)])
where
    R: for<'a> Rule<'a, str>,
    for<'a> <R as Rule<'a, str>>::Output: Debug,
{
    let deepest = nested(1_000_000, "1", false);
    let err = rule.parse_with(&deepest, &options.single_pass()).expect_err(what);
    assert!(too_deep(&err), "{what}: {err:#}");
    let reached = err.index();
    let (mut parsed, mut deep) = (0, 0);
    for &(offset, inner, closed) in documents {
        let depth = reached.checked_add_signed(offset).expect("a depth");
        let text = nested(depth, inner, closed);
        let compared = if prefix {
            compare_passes(rule, text.as_str(), options).map(|(_, one)| one.map(|(output, _)| output))
        } else {
            compare_parse(rule, text.as_str(), options)
        };
        match compared {
            Ok(Ok(_)) => parsed += 1,
            Ok(Err(err)) => deep += usize::from(too_deep(&err)),
            Err(difference) => {
                panic!("{what}, {depth} levels around {inner:?}, closed {closed}: {difference}")
            }
        }
    }
    assert!(parsed >= 1 && deep >= 1, "{what}: {parsed} parsed, {deep} too deep, around {reached} levels");
}

/// Nesting near and past the stack budget, in two passes and in one: the same
/// output, or the same error (the depth error among them), with the default
/// budget and, on a thread whose stack is much smaller than the budget (the
/// parse moves onto segments of its own), with a small one.
#[test]
fn passes_agree_on_deep_documents() {
    // Under the memory checker (which runs few mutants) every level costs too
    // much: the mutants of the other test run there.
    if number("LORVEX_DIFF_CASES", 300) < 100 {
        eprintln!("deep documents skipped: LORVEX_DIFF_CASES is below 100");
        return;
    }
    // Short of the depth reached, at it and past it; closed, unclosed, and
    // with an error at the deepest level. Closed input needs a little more
    // room than the depth reached on unclosed input (with the feature trace,
    // two levels more with the values grammar): a few levels short, it parses.
    const DOCUMENTS: &[(isize, &str, bool)] = &[
        (-4, "1", true),
        (-1, "1", true),
        (0, "1", true),
        (1, "1", true),
        (1, "1", false),
        (-1, "1,", true),
        (-2, "{\"a\" 1}", true),
    ];
    deep_documents(
        "values grammar, default budget",
        &Flat(json_grammar::Grammar::Document),
        Options::new(),
        false,
        &[DOCUMENTS[0], DOCUMENTS[4], DOCUMENTS[5]],
    );
    let small = std::thread::Builder::new().stack_size(64 << 10);
    small
        .spawn(|| {
            let options = Options::new().stack(1 << 20);
            deep_documents("values grammar", &Flat(json_grammar::Grammar::Document), options, true, DOCUMENTS);
            deep_documents("recognizer", &json_recognizer::Recognizer::Document, options, true, DOCUMENTS);
            deep_documents("runs values", &Flat(json_runs_grammar::Grammar::Document), options, true, DOCUMENTS);
            deep_documents("runs recognizer", &json_runs_recognizer::Recognizer::Document, options, true, DOCUMENTS);
        })
        .expect("a thread")
        .join()
        .expect("the thread ran to its end");
}
