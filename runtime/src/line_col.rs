//! Positions in text as line and column: what reports show in place of byte
//! offsets. It depends on nothing else in the crate, so that errors and their
//! display can use it from below the rules.

use std::fmt;

/// A position in text as line and column, both counted from 1; the column counts
/// characters, not bytes. Displays as `line:column`.
///
/// ```
/// use lor_vex::LineCol;
///
/// assert_eq!(LineCol { line: 3, column: 14 }.to_string(), "3:14");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub struct LineCol {
    /// Line number, from 1; lines end at `'\n'`.
    pub line: usize,
    /// Column number, from 1, in characters.
    pub column: usize,
}

impl fmt::Display for LineCol {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}:{}", self.line, self.column)
    }
}

/// The line and column of byte offset `index` in `text`.
///
/// An offset past the end counts as the end; an offset inside a character counts
/// as that character's start.
///
/// ```
/// use lor_vex::{line_col, LineCol};
///
/// let text = "fn main() {\n    é;\n}";
/// assert_eq!(line_col(text, 0), LineCol { line: 1, column: 1 });
/// assert_eq!(line_col(text, 18).to_string(), "2:6");
/// ```
pub fn line_col(text: &str, index: usize) -> LineCol {
    let before = &text[..char_start(text, index)];
    let line_start = before.rfind('\n').map_or(0, |newline| newline + 1);
    LineCol { line: before.matches('\n').count() + 1, column: before[line_start..].chars().count() + 1 }
}

/// The largest character boundary of `text` at or below `index`: the start of
/// the character that holds the byte offset, the end for an offset past it.
pub(crate) fn char_start(text: &str, index: usize) -> usize {
    let mut at = index.min(text.len());
    while !text.is_char_boundary(at) {
        at -= 1;
    }
    at
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn line_col_counts_lines_and_characters() {
        struct Case {
            text: &'static str,
            index: usize,
            want: (usize, usize),
        }
        let cases = [
            Case { text: "", index: 0, want: (1, 1) },
            Case { text: "abc", index: 2, want: (1, 3) },
            Case { text: "abc", index: 3, want: (1, 4) },
            Case { text: "a\nb", index: 1, want: (1, 2) },
            Case { text: "a\nb", index: 2, want: (2, 1) },
            Case { text: "a\n\nb", index: 3, want: (3, 1) },
            Case { text: "a\r\nb", index: 3, want: (2, 1) },
            Case { text: "éé\nx", index: 4, want: (1, 3) },
            // Inside the second 'é': counts as its start.
            Case { text: "éé", index: 3, want: (1, 2) },
            // Past the end: counts as the end.
            Case { text: "ab\nc", index: 99, want: (2, 2) },
        ];
        for case in cases {
            let got = line_col(case.text, case.index);
            let want = LineCol { line: case.want.0, column: case.want.1 };
            assert_eq!(got, want, "for {:?} at {}", case.text, case.index);
        }
    }
}
