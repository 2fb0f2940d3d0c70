//! The expectations of a message, as a reader wants them: a character (or
//! byte) or range that another one of the list takes in is left out, and
//! ranges that overlap or touch become one range. Grammars list such things
//! apart where they are different rules (`'1'..='9'` for a number's first
//! digit, `'0'..='9'` for the others); the input lacks only what the list as a
//! whole accepts. The order stays: a
//! merged range stands where the first of its parts stood.

use super::Expected;

/// What an expectation of characters or bytes accepts: the interval of their
/// values, and whether they are bytes.
#[derive(Clone, Copy, PartialEq, Eq)]
struct Interval {
    bytes: bool,
    start: u32,
    end: u32,
}

impl Interval {
    fn of(expected: Expected) -> Option<Interval> {
        let (bytes, start, end) = match expected {
            Expected::Char(c) => (false, u32::from(c), u32::from(c)),
            Expected::CharRange(start, end) => (false, u32::from(start), u32::from(end)),
            Expected::Byte(b) => (true, u32::from(b), u32::from(b)),
            Expected::ByteRange(start, end) => (true, u32::from(start), u32::from(end)),
            _ => return None,
        };
        (start <= end).then_some(Interval { bytes, start, end })
    }

    fn expected(self) -> Expected {
        // Both ends are ends of the intervals merged, so valid characters.
        let char_of = |value: u32| char::from_u32(value).unwrap_or(char::REPLACEMENT_CHARACTER);
        match (self.bytes, self.start == self.end) {
            (false, true) => Expected::Char(char_of(self.start)),
            (false, false) => Expected::CharRange(char_of(self.start), char_of(self.end)),
            (true, true) => Expected::Byte(self.start as u8),
            (true, false) => Expected::ByteRange(self.start as u8, self.end as u8),
        }
    }

    fn covers(self, other: Interval) -> bool {
        self.start <= other.start && other.end <= self.end
    }

    /// Whether the two make one range: both are ranges, and they overlap or
    /// touch. A character next to a range stays apart: `'/'` beside
    /// `'0'..='9'` is an operator, not a digit.
    fn joins(self, other: Interval) -> bool {
        self.start < self.end
            && other.start < other.end
            && self.start <= other.end.saturating_add(1)
            && other.start <= self.end.saturating_add(1)
    }
}

/// `list` with what other expectations of it take in left out, and what
/// overlaps or touches merged.
pub(super) fn merged(list: &[Expected]) -> Vec<Expected> {
    let mut items: Vec<Option<Expected>> = list.iter().copied().map(Some).collect();
    let interval = |item: Option<Expected>| item.and_then(Interval::of);
    loop {
        let mut changed = false;
        for i in 0..items.len() {
            for j in i + 1..items.len() {
                let (Some(a), Some(b)) = (interval(items[i]), interval(items[j])) else {
                    continue;
                };
                if a.bytes != b.bytes {
                    continue;
                }
                if a.covers(b) {
                    items[j] = None;
                } else if b.covers(a) {
                    items[i] = None;
                } else if a.joins(b) {
                    let union = Interval { bytes: a.bytes, start: a.start.min(b.start), end: a.end.max(b.end) };
                    items[i] = Some(union.expected());
                    items[j] = None;
                } else {
                    continue;
                }
                changed = true;
            }
        }
        if !changed {
            return items.into_iter().flatten().collect();
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::errors::Expected::{Byte, ByteRange, Char, CharRange, Class, End, Literal};

    #[test]
    fn what_another_takes_in_is_left_out_and_neighbours_join() {
        struct Case {
            list: &'static [Expected],
            want: &'static [Expected],
        }
        let cases = [
            // A calculator's number: a first digit, then any digits.
            Case {
                list: &[Char('-'), CharRange('1', '9'), CharRange('0', '9'), Char('(')],
                want: &[Char('-'), CharRange('0', '9'), Char('(')],
            },
            Case { list: &[CharRange('0', '9'), Char('7'), End], want: &[CharRange('0', '9'), End] },
            Case { list: &[Char('x'), Char('-'), CharRange('a', 'z')], want: &[Char('-'), CharRange('a', 'z')] },
            // Ranges that overlap or touch.
            Case {
                list: &[CharRange('a', 'f'), Char('_'), CharRange('g', 'z')],
                want: &[CharRange('a', 'z'), Char('_')],
            },
            Case { list: &[CharRange('0', '5'), CharRange('3', '9')], want: &[CharRange('0', '9')] },
            // In steps: the union of two takes in a third.
            Case { list: &[CharRange('a', 'c'), Char('m'), CharRange('d', 'z')], want: &[CharRange('a', 'z')] },
            // A character next to a range, or to another, stays apart; so do
            // ranges apart.
            Case {
                list: &[CharRange('0', '9'), Char('*'), Char('/')],
                want: &[CharRange('0', '9'), Char('*'), Char('/')],
            },
            Case {
                list: &[Char('a'), CharRange('b', 'c'), Char('d')],
                want: &[Char('a'), CharRange('b', 'c'), Char('d')],
            },
            Case { list: &[Char('a'), Char('b')], want: &[Char('a'), Char('b')] },
            Case {
                list: &[CharRange('a', 'c'), CharRange('e', 'g')],
                want: &[CharRange('a', 'c'), CharRange('e', 'g')],
            },
            // Bytes likewise, and never with characters.
            Case {
                list: &[ByteRange(b'1', b'9'), ByteRange(b'0', b'9'), Byte(b'x')],
                want: &[ByteRange(b'0', b'9'), Byte(b'x')],
            },
            Case { list: &[Char('0'), Byte(b'0'), ByteRange(b'0', b'9')], want: &[Char('0'), ByteRange(b'0', b'9')] },
            // Nothing else is touched: a literal is not a character.
            Case {
                list: &[Literal("a"), Char('a'), Class("a letter")],
                want: &[Literal("a"), Char('a'), Class("a letter")],
            },
            Case { list: &[CharRange('z', 'a'), Char('b')], want: &[CharRange('z', 'a'), Char('b')] },
            Case {
                list: &[Char('\u{10FFFF}'), CharRange('\u{10FFFE}', '\u{10FFFF}')],
                want: &[CharRange('\u{10FFFE}', '\u{10FFFF}')],
            },
        ];
        for case in cases {
            assert_eq!(merged(case.list), case.want, "{:?}", case.list);
        }
    }
    crate::define! {
        grammar Codes<str> {
            Int -> () = _ '1'..='9', _ crate::many0('0'..='9');
            Padded -> () = _ crate::many1('0'..='9'), _ 'p';
            pub Item -> () = _ Int : _ Padded : _ '-';
        }
    }

    #[test]
    fn a_grammars_digits_are_one_range_in_its_messages() {
        use crate::Rule;

        // A number starts with '1'..='9', a padded code with any digit.
        let err = Codes::Item.parse("x").unwrap_err();
        assert_eq!(err.to_string(), "at 0: expected one of '0'..='9', '-', found 'x'");
        // The report keeps what was recorded.
        assert_eq!(err.furthest().unwrap().expected, [CharRange('1', '9'), CharRange('0', '9'), Char('-')]);
    }
}
