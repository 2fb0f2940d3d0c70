//! The JSON values grammar of `json_grammar.rs` written the way the runtime's
//! combinators invite: the plain parts of a string are taken as `&str` slices of
//! the input (`lor_vex::recognize` of a run of a character class), not as a
//! vector of characters, so that a string without escapes is one slice copied
//! once into its `String`; white space and digits are runs that build nothing.
//! The same language, values (the `Json` of `json_grammar.rs`) and messages; the
//! `json` example parses with it, and the `bench_json` benchmark measures both.

use super::json_grammar::{code_point, simple_escape, surrogate_pair, Json};

/// The text of a string: its first plain run, then each escaped character with
/// the plain run after it.
fn text(first: &str, rest: Vec<(char, &str)>) -> String {
    let len = first.len() + rest.iter().map(|(c, plain)| c.len_utf8() + plain.len()).sum::<usize>();
    let mut text = String::with_capacity(len);
    text.push_str(first);
    for (c, plain) in rest {
        text.push(c);
        text.push_str(plain);
    }
    text
}

lor_vex::define! {
    pub grammar Grammar<str> {
        /// White space, which may stand between any two tokens: quiet, so that errors
        /// list the tokens that could come next and not the white space too.
        Ws -> () = _ lor_vex::quiet(lor_vex::recognize(lor_vex::many0(
            lor_vex::pred(|c: char| matches!(c, ' ' | '\t' | '\n' | '\r')))));

        /// A value with the white space around it.
        pub Value -> Json = _ Ws, Inner, _ Ws;
        Inner -> Json = Object : Array : Str : Number : True : False : Null;

        Null -> Json from(|| Json::Null) = _ "null";
        True -> Json from(|| Json::Bool(true)) = _ "true";
        False -> Json from(|| Json::Bool(false)) = _ "false";

        Number -> Json try_from(|text: &str| text.parse::<f64>().map(Json::Number))
            = lor_vex::recognize((lor_vex::opt('-'), Integer, lor_vex::opt(Fraction), lor_vex::opt(Exponent)));
        Integer -> () = _ '0' : _ '1'..='9', _ lor_vex::recognize(lor_vex::many0('0'..='9'));
        Fraction -> () = _ '.', _ lor_vex::recognize(lor_vex::many1('0'..='9'));
        Exponent -> () = _ lor_vex::pred(|c: char| c == 'e' || c == 'E').describe("an exponent"),
                         _ lor_vex::opt(lor_vex::pred(|c: char| c == '+' || c == '-').describe("a sign")),
                         _ lor_vex::recognize(lor_vex::many1('0'..='9'));

        Str -> Json from(Json::String) = Text;
        Text -> String from(text) = _ '"', Plain, lor_vex::many0((Escaped, Plain)), _ '"';
        /// The characters between two escapes, as they stand in the input.
        Plain -> &'input str = lor_vex::recognize(lor_vex::many0(
            lor_vex::pred(|c: char| c != '"' && c != '\\' && c >= ' ').describe("a string character")));
        Escaped -> char = Pair : Unicode : Escape;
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
