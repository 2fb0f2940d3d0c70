//! A JSON recognizer written only with `lor_vex::define!` and the runtime's
//! primitives: the same language as `json_grammar.rs`, but every element is
//! silent and every rule yields `()`, so a parse builds nothing. Repetitions
//! repeat rules that yield `()`, which keeps them from collecting characters.
//! The `bench_json` benchmark measures it against a hand-written recognizer.

lor_vex::define! {
    pub grammar Recognizer<str> {
        Blank -> () = _ lor_vex::pred(|c: char| matches!(c, ' ' | '\t' | '\n' | '\r'));
        Ws -> () = _ lor_vex::quiet(lor_vex::many0(Blank));

        /// A value with the white space around it.
        pub Value -> () = _ Ws, _ Inner, _ Ws;
        Inner -> () = _ Object : _ Array : _ Str : _ Number : _ "true" : _ "false" : _ "null";

        Object -> () = _ '{', _ Ws, _ lor_vex::sep_by(Member, ','), _ '}';
        Member -> () = _ Ws, _ Str, _ Ws, _ ':', _ Value;
        Array -> () = _ '[', _ Ws, _ lor_vex::sep_by(Value, ','), _ ']';

        Str -> () = _ '"', _ lor_vex::many0(Char), _ '"';
        Char -> () = _ lor_vex::pred(|c: char| c != '"' && c != '\\' && c >= ' ').describe("a string character")
                   : _ '\\', _ Escape;
        Escape -> () = _ lor_vex::pred(|c: char| matches!(c, '"' | '\\' | '/' | 'b' | 'f' | 'n' | 'r' | 't'))
                           .describe("an escape")
                     : _ 'u', _ Hex, _ Hex, _ Hex, _ Hex;
        Hex -> () = _ lor_vex::pred(|c: char| c.is_ascii_hexdigit()).describe("a hex digit");

        Number -> () = _ lor_vex::opt('-'), _ Integer, _ lor_vex::opt(Fraction), _ lor_vex::opt(Exponent);
        Integer -> () = _ '0' : _ '1'..='9', _ lor_vex::many0(Digit);
        Fraction -> () = _ '.', _ lor_vex::many1(Digit);
        Exponent -> () = _ lor_vex::pred(|c: char| c == 'e' || c == 'E').describe("an exponent"),
                         _ lor_vex::opt(lor_vex::pred(|c: char| c == '+' || c == '-').describe("a sign")),
                         _ lor_vex::many1(Digit);
        Digit -> () = _ '0'..='9';

        /// A whole document: one value and nothing after it.
        pub Document -> () = _ Value, _ lor_vex::Eof;
    }
}
