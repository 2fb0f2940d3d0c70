//! The source line of a report and the marks under it. A line wider than
//! [`WIDTH`] columns is shown as a window of that many around the caret,
//! `...` marking each end that was cut, so that a report stays small whatever
//! the input (minified JSON is one line). Under the line, the caret line keeps
//! every tab before the caret and gives every other character the columns a
//! terminal gives it (two for a wide one, none for a combining mark), so the
//! caret stands under its character; a span of several characters is
//! underlined, `^^^^`, to the end of its line at most.

use std::fmt;

use super::width::columns;
use crate::line_col::char_start;

/// The most columns of a line that a report shows (a tab counts as one).
pub(super) const WIDTH: usize = 100;

/// Of a cut line, the most columns shown before the caret, where the line goes
/// on after it.
const BEFORE: usize = WIDTH / 2;

/// What marks an end of the line that was cut.
const CUT: &str = "...";

/// Writes a line break, the line of `text` that holds the byte offset `at` (a
/// window of it), a line break and the marks: a caret under the character at
/// `at`, underlining up to `end` where that lies further on the same line
/// (white space at its end not counted). An offset inside a character stands
/// for the character, one past the end for the end.
pub(super) fn write_line_and_marks(f: &mut fmt::Formatter<'_>, text: &str, at: usize, end: usize) -> fmt::Result {
    let at = char_start(text, at);
    let line_start = text[..at].rfind('\n').map_or(0, |i| i + 1);
    let line_end = text[at..].find('\n').map_or(text.len(), |i| at + i);
    let line = &text[line_start..line_end];
    let line = line.strip_suffix('\r').unwrap_or(line);
    // Byte offsets within `line` from here on.
    let caret = (at - line_start).min(line.len());
    let marked_end = char_start(line, end.saturating_sub(line_start).max(caret));
    let marked_end = caret + line[caret..marked_end].trim_end().len();

    // The window: at most BEFORE columns before the caret, and WIDTH in all
    // where the line has them; a tab counts as one. Every walk below stops
    // after WIDTH columns.
    let fits = |part: &str, budget: usize| {
        let mut used = 0;
        part.chars().all(|c| {
            used += columns(c);
            used <= budget
        })
    };
    let (start, stop) = if fits(line, WIDTH) {
        (0, line.len())
    } else {
        let mut after = 0;
        for c in line[caret..].chars() {
            after += columns(c);
            if after > WIDTH {
                break;
            }
        }
        let mut start = caret;
        let mut before = 0;
        for (i, c) in line[..caret].char_indices().rev() {
            if before + columns(c) > BEFORE.max(WIDTH.saturating_sub(after)) {
                break;
            }
            before += columns(c);
            start = i;
        }
        let mut stop = caret;
        let mut shown = before;
        for (i, c) in line[caret..].char_indices() {
            if shown + columns(c) > WIDTH {
                break;
            }
            shown += columns(c);
            stop = caret + i + c.len_utf8();
        }
        (start, stop)
    };
    let cut_left = start > 0;
    let cut_right = stop < line.len();

    f.write_str("\n")?;
    if cut_left {
        f.write_str(CUT)?;
    }
    f.write_str(&line[start..stop])?;
    if cut_right {
        f.write_str(CUT)?;
    }
    f.write_str("\n")?;
    if cut_left {
        f.write_str(&" ".repeat(CUT.len()))?;
    }
    for c in line[start..caret].chars() {
        match c {
            '\t' => f.write_str("\t")?,
            c => f.write_str(&"  "[..columns(c)])?,
        }
    }
    let mut marks = 0;
    for c in line[caret..marked_end.min(stop)].chars() {
        f.write_str(&"^^"[..columns(c)])?;
        marks += columns(c);
    }
    if marks == 0 {
        f.write_str("^")?;
    }
    Ok(())
}
