//! Bytes in error messages, in Rust's literal forms: `b'a'`, `b'\xff'`,
//! `b"fn"`; and how the rules over slices tell that their tokens are bytes.

use std::any::TypeId;
use std::fmt;

use crate::parse_error::type_id_of;

/// A byte string that a rule expected, as an expectation holds it: a copy of
/// its first [`ByteLiteral::MAX`] bytes, and whether it had more. Displays as a
/// byte string literal, `b"fn"`, followed by `...` when it was cut.
///
/// ```
/// use lor_vex::errors::ByteLiteral;
///
/// assert_eq!(ByteLiteral::new(b"fn\xff\"").to_string(), r#"b"fn\xff\"""#);
/// let long = ByteLiteral::new(&[b'a'; 30]);
/// assert_eq!(long.as_bytes(), &[b'a'; ByteLiteral::MAX][..]);
/// assert!(long.is_cut());
/// assert_eq!(long.to_string(), format!("b\"{}\"...", "a".repeat(ByteLiteral::MAX)));
/// ```
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub struct ByteLiteral {
    bytes: [u8; ByteLiteral::MAX],
    /// The count of bytes held, or `MAX + 1` when the literal had more.
    len: u8,
}

impl ByteLiteral {
    /// The most bytes held: as many as keep an [`Expected`](super::Expected) as
    /// small as a string's.
    pub const MAX: usize = 22;

    /// The literal `bytes`, cut after [`ByteLiteral::MAX`] of them.
    pub fn new(bytes: &[u8]) -> ByteLiteral {
        let kept = bytes.len().min(ByteLiteral::MAX);
        let mut copy = [0; ByteLiteral::MAX];
        copy[..kept].copy_from_slice(&bytes[..kept]);
        let len = if bytes.len() > ByteLiteral::MAX { ByteLiteral::MAX + 1 } else { kept };
        ByteLiteral { bytes: copy, len: len as u8 }
    }

    /// The bytes held.
    pub fn as_bytes(&self) -> &[u8] {
        &self.bytes[..usize::from(self.len).min(ByteLiteral::MAX)]
    }

    /// Whether the literal had more bytes than it holds.
    pub fn is_cut(&self) -> bool {
        usize::from(self.len) > ByteLiteral::MAX
    }
}

impl fmt::Display for ByteLiteral {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("b\"")?;
        for &byte in self.as_bytes() {
            write_escaped(f, byte, '"')?;
        }
        f.write_str(if self.is_cut() { "\"..." } else { "\"" })
    }
}

impl fmt::Debug for ByteLiteral {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self, f)
    }
}

/// A byte as a byte literal: `b'a'`, `b'\n'`, `b'\''`, `b'\xff'`.
pub(crate) struct ByteChar(pub(crate) u8);

impl fmt::Display for ByteChar {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("b'")?;
        write_escaped(f, self.0, '\'')?;
        f.write_str("'")
    }
}

/// Writes `byte` as it stands inside a literal quoted by `quote`: printable
/// ASCII as itself, the quote and the backslash escaped, the usual escapes for
/// line feed, carriage return, tab and zero, `\xNN` for any other.
fn write_escaped(f: &mut fmt::Formatter<'_>, byte: u8, quote: char) -> fmt::Result {
    match byte {
        b'\n' => f.write_str("\\n"),
        b'\r' => f.write_str("\\r"),
        b'\t' => f.write_str("\\t"),
        b'\0' => f.write_str("\\0"),
        b'\\' => f.write_str("\\\\"),
        b if char::from(b) == quote => write!(f, "\\{quote}"),
        b' '..=b'~' => write!(f, "{}", char::from(byte)),
        _ => write!(f, "\\x{byte:02x}"),
    }
}

/// `value` as a byte, when its type is `u8`: how the rules over slices, which
/// take tokens of any type, name bytes in their errors.
#[inline]
pub(crate) fn as_byte<V>(value: &V) -> Option<u8> {
    if type_id_of::<V>() != TypeId::of::<u8>() {
        return None;
    }
    // SAFETY: `V` is `u8`, so `value` points at one.
    Some(unsafe { *(value as *const V).cast::<u8>() })
}

/// `tokens` as bytes, when their type is `u8`.
#[inline]
pub(crate) fn as_bytes<T>(tokens: &[T]) -> Option<&[u8]> {
    if type_id_of::<T>() != TypeId::of::<u8>() {
        return None;
    }
    // SAFETY: `T` is `u8`, so the slice is one of bytes, of the same length and
    // lifetime.
    Some(unsafe { std::slice::from_raw_parts(tokens.as_ptr().cast::<u8>(), tokens.len()) })
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn bytes_are_shown_as_rust_writes_them() {
        let cases: [(u8, &str); 9] = [
            (b'a', "b'a'"),
            (b' ', "b' '"),
            (b'\'', r"b'\''"),
            (b'"', "b'\"'"),
            (b'\\', r"b'\\'"),
            (b'\n', r"b'\n'"),
            (0, r"b'\0'"),
            (0x7f, r"b'\x7f'"),
            (0xff, r"b'\xff'"),
        ];
        for (byte, want) in cases {
            assert_eq!(ByteChar(byte).to_string(), want, "{byte}");
        }
        assert_eq!(ByteLiteral::new(b"").to_string(), "b\"\"");
        assert_eq!(ByteLiteral::new(b"it's \"x\"\r\n\x01").to_string(), r#"b"it's \"x\"\r\n\x01""#);
        let exact = ByteLiteral::new(&[b'z'; ByteLiteral::MAX]);
        assert!(!exact.is_cut());
        assert_eq!(exact.as_bytes().len(), ByteLiteral::MAX);
    }

    #[test]
    fn only_u8_is_taken_for_bytes() {
        assert_eq!(as_byte(&7u8), Some(7));
        assert_eq!(as_byte(&7i8), None);
        assert_eq!(as_byte(&'a'), None);
        assert_eq!(as_bytes(&b"fn"[..]), Some(&b"fn"[..]));
        assert_eq!(as_bytes(&[1i8, 2][..]), None);
        let borrowed = [&"x"];
        assert_eq!(as_bytes(&borrowed[..]), None);
    }
}
