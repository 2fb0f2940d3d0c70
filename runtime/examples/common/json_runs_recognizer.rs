//! The JSON recognizer of `json_recognizer.rs` written the way the runtime's
//! combinators invite: runs of characters (white space, the plain part of a
//! string, digits) are repetitions of a character class, taken in one loop by
//! `lor_vex::recognize(...)` without a rule call per character, and their text
//! is dropped. The same language, and the same rule names where a rule still
//! exists; the `bench_json` benchmark measures both.

lor_vex::define! {
    pub grammar Recognizer<str> {
        Ws -> () = _ lor_vex::quiet(lor_vex::recognize(lor_vex::many0(
            lor_vex::pred(|c: char| matches!(c, ' ' | '\t' | '\n' | '\r')))));

        /// A value with the white space around it.
        pub Value -> () = _ Ws, _ Inner, _ Ws;
        Inner -> () = _ Object : _ Array : _ Str : _ Number : _ "true" : _ "false" : _ "null";

        Object -> () = _ '{', _ Ws, _ lor_vex::sep_by(Member, ','), _ '}';
        Member -> () = _ Ws, _ Str, _ Ws, _ ':', _ Value;
        Array -> () = _ '[', _ Ws, _ lor_vex::sep_by(Value, ','), _ ']';

        Str -> () = _ '"', _ lor_vex::many0(Piece), _ '"';
        /// A run of plain characters, or one escape.
        Piece -> () = _ lor_vex::recognize(lor_vex::many1(
                          lor_vex::pred(|c: char| c != '"' && c != '\\' && c >= ' ').describe("a string character")))
                    : _ '\\', _ Escape;
        Escape -> () = _ lor_vex::pred(|c: char| matches!(c, '"' | '\\' | '/' | 'b' | 'f' | 'n' | 'r' | 't'))
                           .describe("an escape")
                     : _ 'u', _ lor_vex::recognize(lor_vex::repeat(
                           lor_vex::pred(|c: char| c.is_ascii_hexdigit()).describe("a hex digit"), 4..=4));

        Number -> () = _ lor_vex::opt('-'), _ Integer, _ lor_vex::opt(Fraction), _ lor_vex::opt(Exponent);
        Integer -> () = _ '0' : _ '1'..='9', _ lor_vex::recognize(lor_vex::many0('0'..='9'));
        Fraction -> () = _ '.', _ lor_vex::recognize(lor_vex::many1('0'..='9'));
        Exponent -> () = _ lor_vex::pred(|c: char| c == 'e' || c == 'E').describe("an exponent"),
                         _ lor_vex::opt(lor_vex::pred(|c: char| c == '+' || c == '-').describe("a sign")),
                         _ lor_vex::recognize(lor_vex::many1('0'..='9'));

        /// A whole document: one value and nothing after it.
        pub Document -> () = _ Value, _ lor_vex::Eof;
    }
}
