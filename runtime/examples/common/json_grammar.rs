//! A JSON grammar: objects, arrays, strings with every escape (surrogate pairs
//! included), numbers, `true`, `false` and `null`, written only with
//! `lor_vex::define!` and the runtime's primitives, a rule per character of a
//! string; and the value it yields, which displays as compact JSON. The
//! `bench_json` benchmark and the tests parse with it; the `json` example uses
//! its value with the grammar of `json_runs_grammar.rs`.

use std::fmt;

#[derive(Debug, Clone, PartialEq)]
pub enum Json {
    Null,
    Bool(bool),
    Number(f64),
    String(String),
    Array(Vec<Json>),
    Object(Vec<(String, Json)>),
}

pub fn simple_escape(c: char) -> Result<char, String> {
    Ok(match c {
        '"' => '"',
        '\\' => '\\',
        '/' => '/',
        'b' => '\u{8}',
        'f' => '\u{c}',
        'n' => '\n',
        'r' => '\r',
        't' => '\t',
        other => return Err(format!("unknown escape `\\{other}`")),
    })
}

pub fn code_point(unit: u32) -> Result<char, String> {
    char::from_u32(unit).ok_or_else(|| format!("`\\u{unit:04x}` is a lone surrogate"))
}

pub fn surrogate_pair(high: u32, low: u32) -> Result<char, String> {
    if !(0xD800..0xDC00).contains(&high) || !(0xDC00..0xE000).contains(&low) {
        return Err(format!("`\\u{high:04x}\\u{low:04x}` is no surrogate pair"));
    }
    code_point(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00))
}

lor_vex::define! {
    pub grammar Grammar<str> {
        /// White space, which may stand between any two tokens: quiet, so that errors
        /// list the tokens that could come next and not the white space too.
        Ws -> () = _ lor_vex::quiet(lor_vex::many0(lor_vex::pred(|c: char| matches!(c, ' ' | '\t' | '\n' | '\r'))));

        /// A value with the white space around it.
        pub Value -> Json = _ Ws, Inner, _ Ws;
        Inner -> Json = Object : Array : Str : Number : True : False : Null;

        Null -> Json from(|| Json::Null) = _ "null";
        True -> Json from(|| Json::Bool(true)) = _ "true";
        False -> Json from(|| Json::Bool(false)) = _ "false";

        Number -> Json try_from(|text: &str| text.parse::<f64>().map(Json::Number))
            = lor_vex::recognize((lor_vex::opt('-'), Integer, lor_vex::opt(Fraction), lor_vex::opt(Exponent)));
        Integer -> () = _ '0' : _ '1'..='9', _ lor_vex::many0('0'..='9');
        Fraction -> () = _ '.', _ lor_vex::many1('0'..='9');
        Exponent -> () = _ lor_vex::pred(|c: char| c == 'e' || c == 'E').describe("an exponent"),
                         _ lor_vex::opt(lor_vex::pred(|c: char| c == '+' || c == '-').describe("a sign")),
                         _ lor_vex::many1('0'..='9');

        Str -> Json from(Json::String) = Text;
        Text -> String from(|chars: Vec<char>| chars.into_iter().collect())
            = _ '"', lor_vex::many0(Char), _ '"';
        Char -> char = Plain : Pair : Unicode : Escape;
        Plain -> char = lor_vex::pred(|c: char| c != '"' && c != '\\' && c >= ' ').describe("a string character");
        Escape -> char try_from(simple_escape) = _ '\\', lor_vex::AnyChar;
        Unicode -> char try_from(code_point) = _ "\\u", Hex4;
        Pair -> char try_from(surrogate_pair) = _ "\\u", Hex4, _ "\\u", Hex4;
        Hex4 -> u32 try_from(|digits: &str| u32::from_str_radix(digits, 16))
            = lor_vex::recognize(lor_vex::repeat(lor_vex::pred(|c: char| c.is_ascii_hexdigit()).describe("a hex digit"), 4..=4));

        Array -> Json from(Json::Array) = _ '[', _ Ws, lor_vex::sep_by(Value, ','), _ ']';
        Object -> Json from(Json::Object) = _ '{', _ Ws, lor_vex::sep_by(Member, ','), _ '}';
        Member -> (String, Json) = _ Ws, Text, _ Ws, _ ':', Value;

        /// A whole document: one value and nothing after it.
        pub Document -> Json = Value, _ lor_vex::Eof;
    }
}

impl fmt::Display for Json {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Json::Null => f.write_str("null"),
            Json::Bool(b) => write!(f, "{b}"),
            Json::Number(n) => write!(f, "{n}"),
            Json::String(s) => write!(f, "{s:?}"),
            Json::Array(items) => {
                f.write_str("[")?;
                for (i, item) in items.iter().enumerate() {
                    if i > 0 {
                        f.write_str(",")?;
                    }
                    write!(f, "{item}")?;
                }
                f.write_str("]")
            }
            Json::Object(members) => {
                f.write_str("{")?;
                for (i, (key, value)) in members.iter().enumerate() {
                    if i > 0 {
                        f.write_str(",")?;
                    }
                    write!(f, "{key:?}:{value}")?;
                }
                f.write_str("}")
            }
        }
    }
}
