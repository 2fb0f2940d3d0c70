//! A JSON reader, just enough for the lines cargo prints with
//! `--message-format=json`: every value kind, string escapes including
//! surrogate pairs, numbers kept as their text.

use std::fmt;

/// One JSON value. Object members keep their order; numbers keep their text so
/// that nothing is lost to floating point (spans carry only small integers).
#[derive(Clone, Debug, PartialEq)]
pub enum Json {
    Null,
    Bool(bool),
    Number(String),
    String(String),
    Array(Vec<Json>),
    Object(Vec<(String, Json)>),
}

/// Where and why a text is not JSON.
#[derive(Clone, Debug, PartialEq)]
pub struct JsonError {
    /// Byte offset of the offending character.
    pub offset: usize,
    pub message: String,
}

impl fmt::Display for JsonError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "invalid JSON at byte {}: {}", self.offset, self.message)
    }
}

impl std::error::Error for JsonError {}

/// Nesting deeper than this is refused rather than risking the stack.
const MAX_DEPTH: usize = 256;

impl Json {
    /// Parses one whole document; only whitespace may follow the value.
    pub fn parse(text: &str) -> Result<Json, JsonError> {
        let mut reader = Reader { bytes: text.as_bytes(), pos: 0 };
        reader.skip_space();
        let value = reader.value(0)?;
        reader.skip_space();
        if reader.pos != reader.bytes.len() {
            return Err(reader.error("unexpected text after the value"));
        }
        Ok(value)
    }

    /// The member `key` of an object; None for a missing member or a non-object.
    pub fn get(&self, key: &str) -> Option<&Json> {
        match self {
            Json::Object(members) => members.iter().find(|(k, _)| k == key).map(|(_, v)| v),
            _ => None,
        }
    }

    pub fn as_str(&self) -> Option<&str> {
        match self {
            Json::String(s) => Some(s),
            _ => None,
        }
    }

    pub fn as_bool(&self) -> Option<bool> {
        match self {
            Json::Bool(b) => Some(*b),
            _ => None,
        }
    }

    /// A number that is a non-negative integer.
    pub fn as_u64(&self) -> Option<u64> {
        match self {
            Json::Number(n) => n.parse().ok(),
            _ => None,
        }
    }

    /// The elements of an array; an empty slice for anything else (null
    /// included, which is how cargo writes an absent list).
    pub fn items(&self) -> &[Json] {
        match self {
            Json::Array(items) => items,
            _ => &[],
        }
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl Reader<'_> {
    fn error(&self, message: &str) -> JsonError {
        JsonError { offset: self.pos, message: message.to_string() }
    }

    fn peek(&self) -> Option<u8> {
        self.bytes.get(self.pos).copied()
    }

    fn skip_space(&mut self) {
        while matches!(self.peek(), Some(b' ' | b'\t' | b'\n' | b'\r')) {
            self.pos += 1;
        }
    }

    fn expect(&mut self, byte: u8) -> Result<(), JsonError> {
        if self.peek() == Some(byte) {
            self.pos += 1;
            Ok(())
        } else {
            Err(self.error(&format!("expected `{}`", byte as char)))
        }
    }

    fn value(&mut self, depth: usize) -> Result<Json, JsonError> {
        if depth > MAX_DEPTH {
            return Err(self.error("nesting too deep"));
        }
        match self.peek() {
            None => Err(self.error("unexpected end of input, expected a value")),
            Some(b'{') => self.object(depth),
            Some(b'[') => self.array(depth),
            Some(b'"') => self.string().map(Json::String),
            Some(b'-' | b'0'..=b'9') => self.number(),
            Some(b't') => self.word("true", Json::Bool(true)),
            Some(b'f') => self.word("false", Json::Bool(false)),
            Some(b'n') => self.word("null", Json::Null),
            Some(_) => Err(self.error("expected a value")),
        }
    }

    fn word(&mut self, word: &str, value: Json) -> Result<Json, JsonError> {
        if self.bytes[self.pos..].starts_with(word.as_bytes()) {
            self.pos += word.len();
            Ok(value)
        } else {
            Err(self.error("expected a value"))
        }
    }

    fn object(&mut self, depth: usize) -> Result<Json, JsonError> {
        self.pos += 1;
        let mut members = Vec::new();
        self.skip_space();
        if self.peek() == Some(b'}') {
            self.pos += 1;
            return Ok(Json::Object(members));
        }
        loop {
            self.skip_space();
            if self.peek() != Some(b'"') {
                return Err(self.error("expected a member name"));
            }
            let key = self.string()?;
            self.skip_space();
            self.expect(b':')?;
            self.skip_space();
            let value = self.value(depth + 1)?;
            members.push((key, value));
            self.skip_space();
            match self.peek() {
                Some(b',') => self.pos += 1,
                Some(b'}') => {
                    self.pos += 1;
                    return Ok(Json::Object(members));
                }
                _ => return Err(self.error("expected `,` or `}`")),
            }
        }
    }

    fn array(&mut self, depth: usize) -> Result<Json, JsonError> {
        self.pos += 1;
        let mut items = Vec::new();
        self.skip_space();
        if self.peek() == Some(b']') {
            self.pos += 1;
            return Ok(Json::Array(items));
        }
        loop {
            self.skip_space();
            items.push(self.value(depth + 1)?);
            self.skip_space();
            match self.peek() {
                Some(b',') => self.pos += 1,
                Some(b']') => {
                    self.pos += 1;
                    return Ok(Json::Array(items));
                }
                _ => return Err(self.error("expected `,` or `]`")),
            }
        }
    }

    fn number(&mut self) -> Result<Json, JsonError> {
        let start = self.pos;
        if self.peek() == Some(b'-') {
            self.pos += 1;
        }
        match self.peek() {
            Some(b'0') => self.pos += 1,
            Some(b'1'..=b'9') => self.digits(),
            _ => return Err(self.error("expected a digit")),
        }
        if self.peek() == Some(b'.') {
            self.pos += 1;
            if !matches!(self.peek(), Some(b'0'..=b'9')) {
                return Err(self.error("expected a digit after `.`"));
            }
            self.digits();
        }
        if matches!(self.peek(), Some(b'e' | b'E')) {
            self.pos += 1;
            if matches!(self.peek(), Some(b'+' | b'-')) {
                self.pos += 1;
            }
            if !matches!(self.peek(), Some(b'0'..=b'9')) {
                return Err(self.error("expected a digit in the exponent"));
            }
            self.digits();
        }
        // Only ASCII was consumed, so the slice is valid UTF-8.
        Ok(Json::Number(String::from_utf8_lossy(&self.bytes[start..self.pos]).into_owned()))
    }

    fn digits(&mut self) {
        while matches!(self.peek(), Some(b'0'..=b'9')) {
            self.pos += 1;
        }
    }

    fn string(&mut self) -> Result<String, JsonError> {
        self.pos += 1;
        let mut out = Vec::new();
        loop {
            let Some(byte) = self.peek() else {
                return Err(self.error("unterminated string"));
            };
            match byte {
                b'"' => {
                    self.pos += 1;
                    // The input is a &str and escapes add whole characters.
                    return String::from_utf8(out).map_err(|_| self.error("string is not UTF-8"));
                }
                b'\\' => {
                    self.pos += 1;
                    let escape = self.peek().ok_or_else(|| self.error("unterminated escape"))?;
                    self.pos += 1;
                    let ch = match escape {
                        b'"' => '"',
                        b'\\' => '\\',
                        b'/' => '/',
                        b'b' => '\u{8}',
                        b'f' => '\u{c}',
                        b'n' => '\n',
                        b'r' => '\r',
                        b't' => '\t',
                        b'u' => self.unicode_escape()?,
                        _ => {
                            self.pos -= 1;
                            return Err(self.error("unknown escape"));
                        }
                    };
                    let mut buf = [0; 4];
                    out.extend_from_slice(ch.encode_utf8(&mut buf).as_bytes());
                }
                0x00..=0x1f => return Err(self.error("control character in string")),
                _ => {
                    out.push(byte);
                    self.pos += 1;
                }
            }
        }
    }

    /// After `\u`: four hex digits, and for a high surrogate the `\uXXXX` of
    /// its low half.
    fn unicode_escape(&mut self) -> Result<char, JsonError> {
        let first = self.hex4()?;
        let code = match first {
            0xD800..=0xDBFF => {
                if !self.bytes[self.pos..].starts_with(b"\\u") {
                    return Err(self.error("high surrogate without its low half"));
                }
                self.pos += 2;
                let second = self.hex4()?;
                if !(0xDC00..=0xDFFF).contains(&second) {
                    return Err(self.error("high surrogate without its low half"));
                }
                0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)
            }
            0xDC00..=0xDFFF => return Err(self.error("low surrogate without its high half")),
            _ => first,
        };
        char::from_u32(code).ok_or_else(|| self.error("invalid code point"))
    }

    fn hex4(&mut self) -> Result<u32, JsonError> {
        let digits = self.bytes.get(self.pos..self.pos + 4).ok_or_else(|| self.error("expected four hex digits"))?;
        let text = std::str::from_utf8(digits).map_err(|_| self.error("expected four hex digits"))?;
        if !text.bytes().all(|b| b.is_ascii_hexdigit()) {
            return Err(self.error("expected four hex digits"));
        }
        self.pos += 4;
        u32::from_str_radix(text, 16).map_err(|_| self.error("expected four hex digits"))
    }
}

#[cfg(test)]
mod tests {
    use super::Json::{self, *};

    fn s(text: &str) -> Json {
        String(text.to_string())
    }

    #[test]
    fn valid_documents() {
        struct Case {
            input: &'static str,
            want: Json,
        }
        let cases = [
            Case { input: " null ", want: Null },
            Case { input: "[true,false]", want: Array(vec![Bool(true), Bool(false)]) },
            Case { input: "-12.5e+3", want: Number("-12.5e+3".into()) },
            Case { input: "0", want: Number("0".into()) },
            Case { input: r#""a\"b\\c\/d\n\t""#, want: s("a\"b\\c/d\n\t") },
            Case { input: r#""\u00e9\u20AC""#, want: s("é€") },
            // A surrogate pair is one character outside the basic plane.
            Case { input: r#""\ud83d\ude00""#, want: s("😀") },
            Case { input: "\"héllo ✓\"", want: s("héllo ✓") },
            Case {
                input: r#"{"a": {"b": [1, {}], "c": ""}, "d": null}"#,
                want: Object(vec![
                    (
                        "a".into(),
                        Object(vec![
                            ("b".into(), Array(vec![Number("1".into()), Object(vec![])])),
                            ("c".into(), s("")),
                        ]),
                    ),
                    ("d".into(), Null),
                ]),
            },
            Case { input: "[ ]", want: Array(vec![]) },
        ];
        for case in cases {
            assert_eq!(Json::parse(case.input), Ok(case.want), "input: {}", case.input);
        }
    }

    #[test]
    fn invalid_documents() {
        struct Case {
            input: &'static str,
            offset: usize,
            message: &'static str,
        }
        let cases = [
            Case { input: "", offset: 0, message: "unexpected end of input, expected a value" },
            Case { input: "[1,]", offset: 3, message: "expected a value" },
            Case { input: "[1 2]", offset: 3, message: "expected `,` or `]`" },
            Case { input: "{\"a\" 1}", offset: 5, message: "expected `:`" },
            Case { input: "{1: 2}", offset: 1, message: "expected a member name" },
            Case { input: "\"abc", offset: 4, message: "unterminated string" },
            Case { input: "\"a\\x\"", offset: 3, message: "unknown escape" },
            Case { input: "\"\\ud800x\"", offset: 7, message: "high surrogate without its low half" },
            Case { input: "\"\\udc00\"", offset: 7, message: "low surrogate without its high half" },
            Case { input: "\"\\u12g4\"", offset: 3, message: "expected four hex digits" },
            Case { input: "\"a\nb\"", offset: 2, message: "control character in string" },
            Case { input: "01", offset: 1, message: "unexpected text after the value" },
            Case { input: "1.", offset: 2, message: "expected a digit after `.`" },
            Case { input: "-", offset: 1, message: "expected a digit" },
            Case { input: "tru", offset: 0, message: "expected a value" },
            Case { input: "{} {}", offset: 3, message: "unexpected text after the value" },
        ];
        for case in cases {
            let err = Json::parse(case.input).expect_err(case.input);
            assert_eq!((err.offset, err.message.as_str()), (case.offset, case.message), "input: {:?}", case.input);
        }
        let deep = "[".repeat(1000) + &"]".repeat(1000);
        assert_eq!(Json::parse(&deep).unwrap_err().message, "nesting too deep");
    }

    #[test]
    fn accessors_read_cargo_shapes() {
        let doc = Json::parse(r#"{"line_start": 3, "is_primary": true, "spans": null, "label": "x"}"#).unwrap();
        assert_eq!(doc.get("line_start").and_then(Json::as_u64), Some(3));
        assert_eq!(doc.get("is_primary").and_then(Json::as_bool), Some(true));
        assert!(doc.get("spans").unwrap().items().is_empty());
        assert_eq!(doc.get("label").and_then(Json::as_str), Some("x"));
        assert_eq!(doc.get("missing"), None);
    }
}
